// The coordinator's apply path: settings read from the file, a new style or scale, a new label or
// icon all reach the window here, by asking the parts and acting on their answers.
#include <string.h>

#include "instance.h"
#include "text.h"

// Edits that keep coming while the plug-in takes them are left to the look once the file holds still.
const int EDIT_TAKES = 3;

void PluginInstance::locateSettings()
{
    if (settingsFile.locate(hInstance)) return;
    setFirstStartValues(values);
    rules.clear();
    actions.read(NULL);
    label.readFollow(NULL);
    label.forgetRead();
    label.startCountdown(15);
    writeSettings();
}

bool PluginInstance::readSettings()
{
    char* bytes = NULL;
    DWORD length = 0;
    SettingsRead read = settingsFile.read(values, bytes, length);
    if (read == SETTINGS_MISSING) {
        locateSettings();
        return true;
    }
    // A file held open by an editor, a backup or a scanner changes nothing until it can be read.
    if (read == SETTINGS_UNREADABLE) return false;
    // At start-up the window does not exist yet: the constructor judges by the size it is made with.
    int width = 0, height = 0;
    if (frame.size(width, height)) WindowFrame::keepOnAMonitor(values.x, values.y, width, height);
    if (bytes != NULL) rules.read(bytes, length, settingsFile.path());
    else rules.clear();
    actions.read(bytes != NULL ? settingsFile.path() : NULL);
    label.readFollow(bytes != NULL ? settingsFile.path() : NULL);
    SettingsFile::freeBytes(bytes);
    label.forgetRead();
    return true;
}

void PluginInstance::writeSettings(bool takeEdits, const POINT* keepPosition)
{
    // An edit saved since the file was last read or written is taken first, never overwritten; from
    // the start of teardown it stays in the file as it is: the dying window takes nothing.
    bool overwrite = (!takeEdits || changing == SETTINGS_CHANGE) && !tearingDown;
    for (int takes = 0;; ++takes) {
        SettingsWrite written = settingsFile.update(values, overwrite);
        if (written != SETTINGS_EDIT_UNREAD || tearingDown || takes == EDIT_TAKES) return;
        takeSettings(keepPosition);
    }
}

// Before a write of the plug-in's own: an edit it has not read is taken first, so that the write
// keeps it. Never in the middle of a change of the window: the write that ends the change takes it.
bool PluginInstance::takeUnreadEdit()
{
    if (changing != NO_CHANGE || tearingDown || !settingsFile.edited()) return false;
    takeSettings(NULL);
    return true;
}

bool PluginInstance::takeSettings(const POINT* keepPosition)
{
    SettingsValues before = values;
    char previousPath[PATH_SIZE];
    copyText(previousPath, settingsFile.path());
    if (!readSettings()) return false;
    if (keepPosition != NULL) {
        values.x = keepPosition->x;
        values.y = keepPosition->y;
    }
    applySettings(before);
    // Read Settings may have moved to another file, or created one elsewhere.
    if (!sameText(previousPath, settingsFile.path())) settingsFile.watch();
    return true;
}

// The slit, the position, the topmost place, the translucency, the icon and the size follow what
// was read, so that the window, the menu and the file agree. Position changes on the way write
// nothing: what was just read is the newest there is.
void PluginInstance::applySettings(const SettingsValues& before)
{
    ChangeScope change(changing, SETTINGS_CHANGE);
    // Before the frame's changes, whose position messages would report the place it leaves.
    if (!values.inSlit) frame.moveTo(values.x, values.y);
    if (values.showIcon != before.showIcon) followIcon(label.window());
    bringInLine(VALUES_CHANGED);
    // A slit the host does not offer leaves the window floating where the file says.
    frame.moveTo(values.x, values.y);
    if (settingsFile.lacks(values)) writeSettings();
}

void PluginInstance::applyFrame()
{
    frame.apply(values);
    values.inSlit = frame.inSlit();
}

void PluginInstance::bringInLine(LineUp change)
{
    if (change != LABEL_CHANGED) applyFrame();
    if (resizeToWidth() || change != FRAME_CHANGED) repaint();
}

bool PluginInstance::reloadSettings()
{
    if (!takeSettings(NULL)) return false;
    showNotice("RC Reloaded!");
    return true;
}

// Once a second, from the tick; not while a drag moves the window, whose end saves its place.
void PluginInstance::lookAtSettingsFile()
{
    if (dragMoving || !settingsFile.editHeldStill()) return;
    // Locked between the look and the read: the label goes on, and the next look tries again.
    if (!reloadSettings()) settingsFile.lookAgain();
}

int PluginInstance::wantedWidth()
{
    int wanted = layout.labelWidth(labelText(), values.fitText, iconShown());
    int limit = layout.widthLimit(values.maxWidth);
    if (wanted > limit) wanted = limit;
    int least = layout.leastWidth();
    return wanted < least ? least : wanted;
}

// The size saved is the one the plug-in gives the window, at the next write made for another reason.
bool PluginInstance::resizeToWidth(int ownWidth, const POINT* at)
{
    int width = ownWidth, height = 0;
    if (values.autoResize) width = wantedWidth();
    else if (width <= 0 && !frame.size(width, height)) return false;
    values.width = width;
    values.height = layout.naturalHeight(values.showIcon);
    // A place the system asks for is saved as any move is; a size of the plug-in's own writes nothing,
    // nor does the place the slit gives the window for it (the slit ignores the system's).
    if (at != NULL && !frame.inSlit()) return frame.resize(values.width, values.height, at);
    ChangeScope change(changing, OWN_CHANGE);
    return frame.resize(values.width, values.height, NULL);
}

void PluginInstance::readStyle()
{
    layout.readStyle(frame.window());
}

LRESULT PluginInstance::onReconfigure()
{
    freeMenu();
    readStyle();
    bringInLine(LABEL_CHANGED);
    return 0;
}

// Once the window exists it may have a DPI of its own, where the screen's was read before.
void PluginInstance::followWindowDpi()
{
    int windowDpi = LayoutPart::windowDpi(frame.window());
    if (windowDpi == layout.dpi()) return;
    layout.scaleTo(windowDpi);
    // Just made, the window takes the least width of its own scale.
    resizeToWidth(layout.leastWidth());
}

LRESULT PluginInstance::onDpiChanged(WPARAM newDpis, const RECT* suggested)
{
    // Both halves carry the same DPI; the vertical one, as the screen's LOGPIXELSY.
    int newDpi = HIWORD(newDpis);
    if (newDpi <= 0 || suggested == NULL) return 0;
    layout.scaleTo(newDpi);
    // The system's suggestion scales the old size; the label decides the width where auto-resize is on.
    POINT at = {suggested->left, suggested->top};
    resizeToWidth(suggested->right - suggested->left, &at);
    bringInLine(VALUES_CHANGED);
    return 0;
}

LabelText PluginInstance::labelText() const
{
    LabelText text = {ntFamily ? label.wide() : NULL, ntFamily ? NULL : label.narrow()};
    return text;
}

bool PluginInstance::iconShown() const
{
    return values.showIcon && icon.handle() != NULL;
}

LRESULT PluginInstance::onPaint()
{
    HWND window = frame.window();
    RECT client;
    GetClientRect(window, &client);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    if (dc == NULL) return 0;
    LabelText text = labelText();
    bool cut = layout.paint(dc, client, text, iconShown() ? icon.handle() : NULL);
    tip.update(window, cut, client, text.wide, text.narrow, layout.scaled(TIP_WIDTH));
    EndPaint(window, &ps);
    return 0;
}

void PluginInstance::repaint()
{
    InvalidateRect(frame.window(), NULL, TRUE);
}

// A text of the host's or the plug-in's own: no icon.
void PluginInstance::setLabel(const char* text)
{
    label.setText(text);
    labelTextChanged();
    icon.drop();
}

// The layout measures the label again and the tooltip takes its text again, when next asked.
void PluginInstance::labelTextChanged()
{
    layout.forgetMeasure();
    tip.forgetText();
}

void PluginInstance::showHeld(const char* text)
{
    setLabel(text);
    bringInLine(LABEL_CHANGED);
    label.startCountdown(values.timerInterval);
}

// A longer pause already begun (that of a new settings file) is kept.
void PluginInstance::showNotice(const char* text)
{
    int pause = label.countdown();
    showHeld(text);
    if (pause > values.timerInterval) label.startCountdown(pause);
}

void PluginInstance::followIcon(HWND window)
{
    if (values.showIcon && window != NULL) icon.follow(window);
    else icon.drop();
}

// Takes the label from the window's title, rules applied, when it is not empty and differs, or
// comes from another window; true when it did.
bool PluginInstance::takeTitle(HWND window)
{
    if (!label.readTitle(window)) return false;
    LabelChange change = ntFamily ? label.offer(window, rules.apply(window, label.title(), label.titleLength()))
                                  : label.offer(window, rules.apply(window, label.narrowTitle(), label.titleLength()));
    // The same text from another window is a new label where it may bring another icon; without
    // icons it changes nothing that shows.
    if (change == LABEL_KEPT || (change == LABEL_NEW_WINDOW && !values.showIcon)) return false;
    if (change == LABEL_NEW_TEXT) labelTextChanged();
    followIcon(window);
    return true;
}

LRESULT PluginInstance::onTimer(WPARAM timerId)
{
    if (timerId == DRAG_TIMER) return frame.onDragTimer();
    if (timerId == CLICK_TIMER) {
        runAction(actions.onClickTimer());
        return 0;
    }
    if (timerId != UPDATE_TIMER) return 0;
    if (!label.countDown()) followForeground();
    // Beyond the title at most once a second, so that an unchanged tick stays one title read and
    // compare; also while a sent text counts down or the host's plug-ins are hidden. Events tell of
    // most full-screen windows at once; this finds those that raised none.
    DWORD now = GetTickCount();
    if (now - lastLook >= LOOK_PERIOD_MS) {
        lastLook = now;
        // The label's window or the one it shows may have moved to another monitor.
        label.judgeAgain();
        applyFrame();
        // The label stays when its window closes; the icon, which was the window's, goes.
        if (icon.dropIfGone() && values.showIcon) bringInLine(LABEL_CHANGED);
        lookAtSettingsFile();
    }
    return 0;
}

// What a tick does with the foreground title; window events call it too, at once.
void PluginInstance::followForeground()
{
    if (frame.pluginsHidden()) return;

    HWND foreground = GetForegroundWindow();
    HWND shown = label.shownWindow(foreground, frame.window());
    if ((shown != NULL && takeTitle(shown)) || fitAtNextTick) {
        fitAtNextTick = false;
        bringInLine(LABEL_CHANGED);
    }
    // After the label, so that a new foreground is shown before its title changes are listened to.
    if (foreground != label.followed()) label.follow(foreground);
}

LRESULT PluginInstance::onSetLabel(const char* text)
{
    if (frame.pluginsHidden() || text == NULL) return 0;
    showHeld(text);
    return 0;
}

void PluginInstance::onWindowEvent(HWINEVENTHOOK hook, DWORD event, HWND window, LONG object, LONG child)
{
    WindowEvent heard = label.classify(hook, event, window, object, child);
    if (heard == EVENT_IGNORED) return;
    // A sent text counting down and hidden plug-ins leave the label alone, as on a tick.
    bool paused = label.countingDown() || frame.pluginsHidden();
    if (heard == EVENT_TITLE) {
        if (!paused) followForeground();
        return;
    }
    HWND foreground = GetForegroundWindow();
    applyFrame();
    if (heard == EVENT_PLACE) {
        // Moved to another monitor, the window in front may be another label's now.
        if (label.judgeAgain() && !paused) followForeground();
        return;
    }
    if (!paused) {
        followForeground();
    } else if (foreground != label.followed()) {
        // The new foreground's place changes are listened to all the same.
        label.follow(foreground);
    }
}

void PluginInstance::onIconAnswer(HWND window, ULONG_PTR request, HICON answer)
{
    if (!icon.answer(window, request, answer) || !values.showIcon) return;
    bringInLine(LABEL_CHANGED);
}
