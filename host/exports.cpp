// The functions Duskwell.exe exports to plug-ins: each records its call, then does the work.
#include <windows.h>
#include <shellapi.h>

#include <cstring>
#include <string>

#include "duskwell_api.h"
#include "host.h"
#include "menus.h"
#include "paint.h"
#include "placement.h"
#include "rcfile.h"
#include "record.h"
#include "text.h"

using host::boolArg;
using host::handleText;
using host::record;
using host::textArg;

namespace {

// host::tokenize gets this as its size argument on every DKTokenize call, because the exported
// signature carries no buffer size of its own.
const size_t TOKEN_SIZE = 4096;

// Every numeric argument is recorded as decimal text. Taking long long lets int, size and COLORREF
// values widen without loss: the COLORREF 0x00ff0000 records as "16711680".
std::string number(long long value)
{
    return std::to_string(value);
}

// Gives one record argument in the form "left,top,right,bottom". For example {10,20,110,70} gives
// "10,20,110,70", which holds the right and bottom edges, not the width and height.
std::string rectArg(const RECT& r)
{
    return number(r.left) + "," + number(r.top) + "," + number(r.right) + "," + number(r.bottom);
}

}  // namespace

// Each export first records its own name, its arguments and __builtin_return_address(0), an
// address inside the calling module, and only then does its work. The window returned here is the
// one whose procedure handles HM_REGISTER and HM_UNREGISTER.
DK_API HWND GetDKWnd(void)
{
    record(__builtin_return_address(0), "GetDKWnd", {});
    return host::mainWindow();
}

DK_API char* GetDuskwellPath(char* buffer, int size)
{
    // The buffer is recorded as an address, not as text, because it holds nothing readable yet.
    record(__builtin_return_address(0), "GetDuskwellPath", {handleText(buffer), number(size)});
    // Copies only into a non-null buffer with a positive size. The buffer is returned either way,
    // null included.
    if (buffer && size > 0) host::copyText(buffer, static_cast<size_t>(size), host::directory().c_str());
    return buffer;
}

// The argument is only recorded. The answer is always the host's current style file, as last set
// by setStyle or changeStyle.
DK_API const char* stylePath(const char* other)
{
    record(__builtin_return_address(0), "stylePath", {textArg(other)});
    // Stays valid until the style changes.
    static std::string path;
    std::string current = host::currentStyle();
    // Assigns only on a change, so text handed out earlier still reads the same while the style
    // stays put.
    if (path != current) path = current;
    return path.c_str();
}

DK_API bool FileExists(const char* path)
{
    record(__builtin_return_address(0), "FileExists", {textArg(path)});
    return host::fileExists(path);
}

DK_API const char* ReadString(const char* file, const char* key, const char* defaultText)
{
    record(__builtin_return_address(0), "ReadString", {textArg(file), textArg(key), textArg(defaultText)});
    // Valid until the next ReadString, as plug-ins expect of a host.
    static std::string result;
    std::string value;
    // A missing or unreadable key falls back to the default, and a null default reads as empty
    // text.
    if (!host::readValue(file, key, value)) value = defaultText ? defaultText : "";
    // Swapping moves the new text into the static buffer. The old text ends up in value and is
    // freed on return.
    result.swap(value);
    return result.c_str();
}

DK_API int ReadInt(const char* file, const char* key, int defaultValue)
{
    record(__builtin_return_address(0), "ReadInt", {textArg(file), textArg(key), number(defaultValue)});
    std::string text;
    int value = defaultValue;
    // Both a missing key and text that fails to parse return the default. A stored "abc" gives
    // defaultValue, not 0.
    if (!host::readValue(file, key, text) || !host::parseInt(text, value)) return defaultValue;
    return value;
}

DK_API bool ReadBool(const char* file, const char* key, bool defaultValue)
{
    record(__builtin_return_address(0), "ReadBool", {textArg(file), textArg(key), boolArg(defaultValue)});
    std::string text;
    bool value = defaultValue;
    if (!host::readValue(file, key, text) || !host::parseBool(text, value)) return defaultValue;
    return value;
}

DK_API COLORREF ReadColor(const char* file, const char* key, const char* defaultColor)
{
    record(__builtin_return_address(0), "ReadColor", {textArg(file), textArg(key), textArg(defaultColor)});
    std::string text;
    COLORREF value = 0;
    if (host::readValue(file, key, text) && host::parseColor(text, value)) return value;
    // The fallback order is the stored value, then the default text (trimmed, unlike the stored
    // text), then 0. The default colour arrives as text, so it must parse as well.
    if (defaultColor && host::parseColor(host::trim(defaultColor), value)) return value;
    return 0;
}

DK_API void WriteBool(const char* file, const char* key, bool value)
{
    record(__builtin_return_address(0), "WriteBool", {textArg(file), textArg(key), boolArg(value)});
    host::writeBool(file, key, value);
}

DK_API void ParseItem(const char* text, void* item)
{
    record(__builtin_return_address(0), "ParseItem", {textArg(text), handleText(item)});
    // item is taken to be a host::StyleRecord. A null item is recorded and then skipped.
    if (item) host::parseItem(text, *static_cast<host::StyleRecord*>(item));
}

DK_API void MakeGradient(HDC dc, RECT rect, int type, COLORREF colorFrom, COLORREF colorTo, bool flag, int word0,
                         int word1, int bevelWidth, COLORREF borderColor, int borderWidth)
{
    record(__builtin_return_address(0), "MakeGradient", {handleText(dc), rectArg(rect), number(type), number(colorFrom), number(colorTo),
                            boolArg(flag), number(word0), number(word1), number(bevelWidth), number(borderColor),
                            number(borderWidth)});
    // The fields are packed in the same order as the parameters, matching the record above.
    host::Gradient g = {type, colorFrom, colorTo, flag, word0, word1, bevelWidth, borderColor, borderWidth};
    host::makeGradient(dc, rect, g);
}

DK_API bool SnapWindowToEdge(WINDOWPOS* windowPos, int snapDistance, bool useScreenSize)
{
    record(__builtin_return_address(0), "SnapWindowToEdge", {handleText(windowPos), number(snapDistance), boolArg(useScreenSize)});
    return host::snapWindowToEdge(windowPos, snapDistance, useScreenSize);
}

DK_API void MakeSticky(HWND window)
{
    record(__builtin_return_address(0), "MakeSticky", {handleText(window)});
    // The host's sticky set drops destroyed windows before it adds this one.
    host::addSticky(window);
}

DK_API Menu* MakeMenu(const char* title)
{
    record(__builtin_return_address(0), "MakeMenu", {textArg(title)});
    return host::makeMenu(title);
}

DK_API MenuItem* MakeMenuItem(Menu* menu, const char* caption, const char* command, bool checked)
{
    record(__builtin_return_address(0), "MakeMenuItem", {handleText(menu), textArg(caption), textArg(command), boolArg(checked)});
    return host::makeMenuItem(menu, caption, command, checked);
}

DK_API MenuItem* MakeSubmenu(Menu* menu, Menu* submenu, const char* caption)
{
    record(__builtin_return_address(0), "MakeSubmenu", {handleText(menu), handleText(submenu), textArg(caption)});
    return host::makeSubmenu(menu, submenu, caption);
}

DK_API void ShowMenu(Menu* menu)
{
    record(__builtin_return_address(0), "ShowMenu", {handleText(menu)});
    host::showMenu(menu);
}

DK_API void DelMenu(Menu* menu)
{
    record(__builtin_return_address(0), "DelMenu", {handleText(menu)});
    host::deleteMenu(menu);
}

DK_API bool IsInString(const char* text, const char* part)
{
    record(__builtin_return_address(0), "IsInString", {textArg(text), textArg(part)});
    // Case-sensitive substring test; false when either pointer is null. An empty part is found in
    // any non-null text, because strstr matches an empty needle at the start.
    return text && part && std::strstr(text, part) != nullptr;
}

DK_API int DKTokenize(const char* text, char** words, unsigned count, char* rest)
{
    record(__builtin_return_address(0), "DKTokenize", {textArg(text), handleText(words), number(count), handleText(rest)});
    return host::tokenize(text, words, count, rest, TOKEN_SIZE);
}

DK_API bool DKExecute(HWND owner, const char* verb, const char* file, const char* arguments, const char* directory,
                      int show, bool noErrorMessages)
{
    record(__builtin_return_address(0), "DKExecute", {handleText(owner), textArg(verb), textArg(file), textArg(arguments), textArg(directory),
                         number(show), boolArg(noErrorMessages)});
    // Unless the host is set to execute for real, which State starts as false, the call reports
    // success and nothing is launched.
    if (!host::executeForReal()) return true;
    HINSTANCE result = ShellExecuteA(owner, verb, file, arguments, directory, show);
    // ShellExecute reports success with a value above 32.
    bool opened = reinterpret_cast<INT_PTR>(result) > 32;
    // The failure is logged with the file name unless noErrorMessages is set. The return value
    // reports the failure in both cases.
    if (!opened && !noErrorMessages) host::appendLog("DKExecute could not open", file);
    return opened;
}

DK_API void Log(const char* text, const char* more)
{
    record(__builtin_return_address(0), "Log", {textArg(text), textArg(more)});
    // Goes to the in-memory log, and to the log file when one is set.
    host::appendLog(text, more);
}
