// What a release shows of itself, on the loaded DLL: the version resource that a file's Properties
// read, the About box and pluginInfo, all from one version; and the example settings file shipped
// beside it.
#include <string>
#include <vector>

#include "iat_patch.h"
#include "plugin_fixture.h"
#include "version.h"

namespace {

// The module's version resource, copied out as VerQueryValue wants a block of its own.
std::vector<BYTE> versionBlock(HMODULE module)
{
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(VS_VERSION_INFO), MAKEINTRESOURCEW(16));
    if (found == nullptr) return {};
    HGLOBAL loaded = LoadResource(module, found);
    const BYTE* bytes = loaded != nullptr ? static_cast<const BYTE*>(LockResource(loaded)) : nullptr;
    DWORD size = SizeofResource(module, found);
    if (bytes == nullptr || size == 0) return {};
    // Room behind the copy for what VerQueryValue may convert into.
    std::vector<BYTE> block(bytes, bytes + size);
    block.resize(size * 3);
    return block;
}

// One text of the English (US, code page 1252) string table, as ANSI; "(none)" when missing.
std::string versionText(std::vector<BYTE>& block, const char* field)
{
    std::wstring path = L"\\StringFileInfo\\040904E4\\";
    for (const char* c = field; *c != '\0'; ++c) path += static_cast<wchar_t>(*c);
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), path.c_str(), &value, &length) || value == nullptr) return "(none)";
    std::string text;
    for (const wchar_t* w = static_cast<const wchar_t*>(value); *w != L'\0'; ++w) text += static_cast<char>(*w);
    return text;
}

std::vector<std::string> aboutTexts;

int WINAPI recordAbout(HWND, LPCSTR text, LPCSTR, UINT)
{
    aboutTexts.push_back(text != nullptr ? text : "(null)");
    return IDOK;
}

// The lines of a text, each with its own line ending.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(at, end - at));
        at = end;
    }
    return lines;
}

}  // namespace

class Release : public PluginFixture {};

TEST_F(Release, TheVersionResourceTheAboutBoxAndPluginInfoShowOneVersion)
{
    std::vector<BYTE> block = versionBlock(module);
    ASSERT_FALSE(block.empty()) << testedDll() << " has no version resource";

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));
    const DWORD high = MAKELONG(VISTREL_VERSION_MINOR, VISTREL_VERSION_MAJOR);
    const DWORD low = MAKELONG(0, VISTREL_VERSION_PATCH);
    EXPECT_EQ(fixed->dwFileVersionMS, high);
    EXPECT_EQ(fixed->dwFileVersionLS, low);
    EXPECT_EQ(fixed->dwProductVersionMS, high);
    EXPECT_EQ(fixed->dwProductVersionLS, low);
    // What Explorer shows as the file version (1.0.2.0), read as the product's "1.02".
    const std::string fromNumbers = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                                    std::to_string(LOWORD(fixed->dwFileVersionMS)) +
                                    std::to_string(HIWORD(fixed->dwFileVersionLS));

    struct Field {
        const char* name;
        std::string expected;
    };
    const Field fields[] = {
        {"FileVersion", VISTREL_VERSION},   {"ProductVersion", fromNumbers}, {"ProductName", "Vistrel"},
        {"InternalName", "Vistrel"},        {"OriginalFilename", "Vistrel.dll"},
    };
    for (const Field& f : fields) EXPECT_EQ(versionText(block, f.name), f.expected) << f.name;
    EXPECT_NE(versionText(block, "FileDescription"), "(none)");
    EXPECT_NE(versionText(block, "LegalCopyright").find("MIT"), std::string::npos);

    const std::string version = versionText(block, "ProductVersion");
    aboutTexts.clear();
    ImportPatch patch(module, "USER32.dll", "MessageBoxA", reinterpret_cast<void*>(recordAbout));
    ASSERT_TRUE(patch.active());
    ASSERT_EQ(begin(), 0);
    host::broadcast("@VistrelInternal About");
    ASSERT_EQ(aboutTexts.size(), 1u);
    EXPECT_EQ(aboutTexts[0], "Vistrel " + version);
    EXPECT_STREQ(info(2), version.c_str());
    EXPECT_EQ(std::string(info(0)), "Vistrel " + version);
}

TEST_F(Release, TheExampleSettingsFileIsTheCreatedFileWithACommentAboveEachKey)
{
    ASSERT_EQ(begin(), 0);
    const std::string created = settingsText();
    ASSERT_FALSE(created.empty());
    const std::vector<std::string> example = linesOf(readFile(std::string(SOURCE_DIR) + "/vistrel.rc.example"));
    ASSERT_FALSE(example.empty());

    std::string keys;
    for (size_t i = 0; i < example.size(); ++i) {
        const std::string& line = example[i];
        if (line[0] == '#' || line == "\r\n" || line == "\n") continue;
        keys += line;
        EXPECT_TRUE(i > 0 && example[i - 1][0] == '#') << "no comment above " << line;
    }
    // The same bytes and line endings as the file the plug-in makes.
    EXPECT_EQ(keys, created);
}
