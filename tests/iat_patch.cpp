// Import address table patching for tests.
#include "iat_patch.h"

#include <string.h>

// Follows the module's headers from its base, through e_lfanew to the NT headers and then the
// import directory; it returns null when the module has no import table. The returned descriptor
// array ends with an entry whose Name is zero, which every caller tests.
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
        // DLL names are compared ignoring case, so "kernel32.dll" finds an import recorded as
        // "KERNEL32.dll".
        if (_stricmp(reinterpret_cast<char*>(base + desc->Name), dll) == 0) return true;
    }
    return false;
}

// Returns the slot's previous address. It returns null when the DLL or function is not imported,
// when the function is imported only by ordinal, or when the slot cannot be made writable, so null
// also means that nothing was patched.
void* patchImport(HMODULE module, const char* dll, const char* function, void* replacement)
{
    auto* base = reinterpret_cast<unsigned char*>(module);
    for (auto* desc = importsOf(module); desc != nullptr && desc->Name != 0; ++desc) {
        if (_stricmp(reinterpret_cast<char*>(base + desc->Name), dll) != 0) continue;
        // OriginalFirstThunk still lists the names after loading, while the loader has filled
        // FirstThunk with addresses; FirstThunk is used for names only when no separate name table
        // exists.
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + (desc->OriginalFirstThunk ? desc->OriginalFirstThunk : desc->FirstThunk));
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + desc->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            // An ordinal import carries no name to compare, so it is skipped.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (strcmp(reinterpret_cast<char*>(byName->Name), function) != 0) continue;
            DWORD oldProtect;
            // The import table may be read-only once loaded; only this one pointer is made
            // writable, and its old protection is put back afterwards.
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
    // The original is restored only if patching succeeded, by looking the slot up again by name
    // and writing the saved address back.
    if (original_ != nullptr) patchImport(module_, dll_, function_, original_);
}

// There is one copy shared by every ReportedSystem, so constructing a second one changes what the
// first reports.
static OSVERSIONINFOA reportedVersion;

static BOOL WINAPI reportVersion(LPOSVERSIONINFOA info)
{
    DWORD size = info->dwOSVersionInfoSize;
    // No more than the caller's declared size is copied, so a larger caller structure keeps the
    // bytes beyond OSVERSIONINFOA; the size field is then put back because the copy overwrote it.
    memcpy(info, &reportedVersion, size < sizeof reportedVersion ? size : sizeof reportedVersion);
    info->dwOSVersionInfoSize = size;
    return TRUE;
}

// The module's GetVersionExA now succeeds with the given platform and version, and every other
// field is zero.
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

// Kept at file scope because answerLookup is reached through a plain function pointer and cannot
// carry an object; each new LookupPatch replaces the answers.
std::vector<LookupPatch::Answer> lookupAnswers;
std::vector<std::string> askedNames;

FARPROC WINAPI answerLookup(HMODULE module, LPCSTR name)
{
    // A name whose high word is zero is an ordinal, not a string, so it is neither recorded nor
    // matched and goes straight to GetProcAddress.
    if (HIWORD(reinterpret_cast<ULONG_PTR>(name)) != 0) {
        // Only lookups in USER32 are recorded for asked(), but the answers apply to names looked
        // up in any module.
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
    // The names are cleared so that asked() reports only the lookups made since this patch began.
    askedNames.clear();
}

LookupPatch::~LookupPatch()
{
    // askedNames is left alone, so the recorded names can still be read after the patch ends.
    lookupAnswers.clear();
}

const std::vector<std::string>& LookupPatch::asked()
{
    return askedNames;
}

// One stub: the count's increment, the jump through the stored target, then the count and the
// target. x64: inc qword [rip+9]; jmp [rip+11]. x86: inc dword [count]; jmp [target].
const size_t STUB_SIZE = 32;
const size_t STUB_COUNT = 16;
const size_t STUB_TARGET = 24;

static void writeStub(unsigned char* stub, ULONG_PTR target)
{
#ifdef _WIN64
    // The increment is 7 bytes long, so rip+9 points at 7 + 9 = 16, which is STUB_COUNT; the jump
    // ends at byte 13, so rip+11 points at 13 + 11 = 24, which is STUB_TARGET.
    const unsigned char code[] = {0x48, 0xFF, 0x05, 9, 0, 0, 0, 0xFF, 0x25, 11, 0, 0, 0};
    memcpy(stub, code, sizeof code);
#else
    // Without rip-relative addressing, the stub holds the absolute addresses of its own count and
    // target, so it must stay where it was written.
    DWORD count = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(stub + STUB_COUNT));
    DWORD where = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(stub + STUB_TARGET));
    stub[0] = 0xFF;
    stub[1] = 0x05;
    memcpy(stub + 2, &count, 4);
    stub[6] = 0xFF;
    stub[7] = 0x25;
    memcpy(stub + 8, &where, 4);
#endif
    // Eight bytes are zeroed in both builds, so stubCount's 8-byte read is correct even where only
    // the low dword is incremented.
    memset(stub + STUB_COUNT, 0, 8);
    memcpy(stub + STUB_TARGET, &target, sizeof target);
}

// Sends every by-name import of the module through a counting stub, one per slot; each Slot keeps
// the name "dll!function", the slot's address and the original target that the destructor
// restores.
ImportCounter::ImportCounter(HMODULE module) : stubs_(nullptr)
{
    auto* base = reinterpret_cast<unsigned char*>(module);
    for (auto* desc = importsOf(module); desc != nullptr && desc->Name != 0; ++desc) {
        std::string dll = reinterpret_cast<char*>(base + desc->Name);
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + (desc->OriginalFirstThunk ? desc->OriginalFirstThunk : desc->FirstThunk));
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + desc->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            slots_.push_back({dll + "!" + reinterpret_cast<char*>(byName->Name),
                              reinterpret_cast<ULONG_PTR*>(&slots->u1.Function), slots->u1.Function});
        }
    }
    // With no imports, or when the allocation fails, stubs_ stays null; no slot has then been
    // touched, and reset, counts, count and the destructor do nothing.
    if (slots_.empty()) return;
    stubs_ = static_cast<unsigned char*>(
        VirtualAlloc(nullptr, slots_.size() * STUB_SIZE, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE));
    if (stubs_ == nullptr) return;
    for (size_t i = 0; i < slots_.size(); ++i) {
        unsigned char* stub = stubs_ + i * STUB_SIZE;
        writeStub(stub, slots_[i].original);
        DWORD oldProtect;
        // A slot that cannot be made writable keeps its original target, so its stub is never
        // reached and its count stays zero.
        if (!VirtualProtect(slots_[i].slot, sizeof(ULONG_PTR), PAGE_READWRITE, &oldProtect)) continue;
        *slots_[i].slot = reinterpret_cast<ULONG_PTR>(stub);
        VirtualProtect(slots_[i].slot, sizeof(ULONG_PTR), oldProtect, &oldProtect);
    }
    // The stubs were written as data, so the instruction cache is flushed before any of them can
    // run.
    FlushInstructionCache(GetCurrentProcess(), stubs_, slots_.size() * STUB_SIZE);
}

ImportCounter::~ImportCounter()
{
    if (stubs_ == nullptr) return;
    for (const Slot& s : slots_) {
        DWORD oldProtect;
        if (!VirtualProtect(s.slot, sizeof(ULONG_PTR), PAGE_READWRITE, &oldProtect)) continue;
        *s.slot = s.original;
        VirtualProtect(s.slot, sizeof(ULONG_PTR), oldProtect, &oldProtect);
    }
    VirtualFree(stubs_, 0, MEM_RELEASE);
}

void ImportCounter::reset()
{
    // Only the counts are zeroed; the stubs stay installed and keep counting.
    for (size_t i = 0; stubs_ != nullptr && i < slots_.size(); ++i) memset(stubs_ + i * STUB_SIZE + STUB_COUNT, 0, 8);
}

static unsigned long long stubCount(const unsigned char* stub)
{
    unsigned long long count = 0;
    memcpy(&count, stub + STUB_COUNT, sizeof count);
    return count;
}

std::vector<std::pair<std::string, unsigned long long>> ImportCounter::counts() const
{
    std::vector<std::pair<std::string, unsigned long long>> called;
    for (size_t i = 0; stubs_ != nullptr && i < slots_.size(); ++i) {
        unsigned long long n = stubCount(stubs_ + i * STUB_SIZE);
        // Imports that were never called are left out, and the rest keep their import table order.
        if (n > 0) called.emplace_back(slots_[i].name, n);
    }
    return called;
}

unsigned long long ImportCounter::count(const char* function) const
{
    unsigned long long total = 0;
    for (size_t i = 0; stubs_ != nullptr && i < slots_.size(); ++i) {
        const std::string& name = slots_[i].name;
        size_t bang = name.find('!');
        // Only the part after '!' is compared, exactly and with case, so "KERNEL32.dll!Sleep"
        // matches "Sleep"; the same name imported from several DLLs adds up.
        if (name.compare(bang + 1, std::string::npos, function) == 0) total += stubCount(stubs_ + i * STUB_SIZE);
    }
    return total;
}
