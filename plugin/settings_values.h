// The values the settings file holds, as the plug-in runs with them: a plain record that the
// settings file part reads and writes and the coordinator applies to the window.
#pragma once

struct SettingsValues {
    int x, y;
    bool alwaysOnTop;
    bool snapWindow;
    bool pluginToggle;
    bool transparency;
    int alpha;
    bool inSlit;
    bool autoResize;
    int timerInterval;            // ticks a sent text stays
    int width, height;            // the window's size as last saved
    int maxWidth;                 // vistrel.maxWidth: in pixels at 96 DPI; 0 or less is no limit
    bool showIcon;                // the foreground window's icon is drawn before its title
    bool fitText;                 // auto-resize fits the window to the drawn text
};

// What a newly created settings file says, beside the size the window has then.
inline void setFirstStartValues(SettingsValues& values)
{
    values.x = 2;
    values.y = 2;
    values.transparency = false;
    values.alwaysOnTop = true;
    values.snapWindow = true;
    values.pluginToggle = true;
    values.inSlit = false;
    values.autoResize = false;
    values.alpha = 200;
    values.maxWidth = 0;
    values.showIcon = false;
    values.fitText = false;
}
