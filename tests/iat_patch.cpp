// Import address table patching for tests.
#include "iat_patch.h"

#include <string.h>

static const IMAGE_IMPORT_DESCRIPTOR* importsOf(HMODULE module)
{
    auto* base = reinterpret_cast<unsigned char*>(module);
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (dir.VirtualAddress == 0) return nullptr;
    return reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress);
}

bool importsFrom(HMODULE module, const char* dll)
{
    auto* base = reinterpret_cast<unsigned char*>(module);
    for (auto* desc = importsOf(module); desc != nullptr && desc->Name != 0; ++desc) {
        if (_stricmp(reinterpret_cast<char*>(base + desc->Name), dll) == 0) return true;
    }
    return false;
}

void* patchImport(HMODULE module, const char* dll, const char* function, void* replacement)
{
    auto* base = reinterpret_cast<unsigned char*>(module);
    for (auto* desc = importsOf(module); desc != nullptr && desc->Name != 0; ++desc) {
        if (_stricmp(reinterpret_cast<char*>(base + desc->Name), dll) != 0) continue;
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + (desc->OriginalFirstThunk ? desc->OriginalFirstThunk : desc->FirstThunk));
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + desc->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (strcmp(reinterpret_cast<char*>(byName->Name), function) != 0) continue;
            DWORD oldProtect;
            if (!VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &oldProtect)) return nullptr;
            void* previous = reinterpret_cast<void*>(slots->u1.Function);
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, oldProtect, &oldProtect);
            return previous;
        }
    }
    return nullptr;
}

ImportPatch::ImportPatch(HMODULE module, const char* dll, const char* function, void* replacement)
    : module_(module), dll_(dll), function_(function), original_(patchImport(module, dll, function, replacement))
{
}

ImportPatch::~ImportPatch()
{
    if (original_ != nullptr) patchImport(module_, dll_, function_, original_);
}

static OSVERSIONINFOA reportedVersion;

static BOOL WINAPI reportVersion(LPOSVERSIONINFOA info)
{
    DWORD size = info->dwOSVersionInfoSize;
    memcpy(info, &reportedVersion, size < sizeof reportedVersion ? size : sizeof reportedVersion);
    info->dwOSVersionInfoSize = size;
    return TRUE;
}

ReportedSystem::ReportedSystem(HMODULE module, DWORD platform, DWORD major, DWORD minor)
    : patch_(module, "KERNEL32.dll", "GetVersionExA", reinterpret_cast<void*>(reportVersion))
{
    memset(&reportedVersion, 0, sizeof reportedVersion);
    reportedVersion.dwOSVersionInfoSize = sizeof reportedVersion;
    reportedVersion.dwPlatformId = platform;
    reportedVersion.dwMajorVersion = major;
    reportedVersion.dwMinorVersion = minor;
}

namespace {

std::vector<LookupPatch::Answer> lookupAnswers;
std::vector<std::string> askedNames;

FARPROC WINAPI answerLookup(HMODULE module, LPCSTR name)
{
    if (HIWORD(reinterpret_cast<ULONG_PTR>(name)) != 0) {
        if (module == GetModuleHandleA("USER32")) askedNames.push_back(name);
        for (const LookupPatch::Answer& answer : lookupAnswers) {
            if (strcmp(name, answer.function) == 0) return reinterpret_cast<FARPROC>(answer.replacement);
        }
    }
    return GetProcAddress(module, name);
}

}  // namespace

LookupPatch::LookupPatch(HMODULE module, std::initializer_list<Answer> answers)
    : patch_(module, "KERNEL32.dll", "GetProcAddress", reinterpret_cast<void*>(answerLookup))
{
    lookupAnswers.assign(answers.begin(), answers.end());
    askedNames.clear();
}

LookupPatch::~LookupPatch()
{
    lookupAnswers.clear();
}

const std::vector<std::string>& LookupPatch::asked()
{
    return askedNames;
}
