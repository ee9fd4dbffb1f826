#pragma once
// The desktop window: the framebuffer shown in an SDL2 window with the
// standard palette, and the keys typed into it.

#include <string>

#include "platform/display_backend.h"

// SDL reaches a real display (not its dummy or off-screen drivers).
bool sdl_window_available();
// Opens the window on g. On failure: false, and SDL's reason.
bool open_sdl_window(Graphics& g, OpenedDisplay& out, std::string& reason);
// The whole-number scale of a 640 x 480 picture that fits about 85% of a
// desktop of the given size; at least 1.
int default_window_scale(int desktop_w, int desktop_h);
// The size a window opens at: the picture at the default scale, or, on a
// desktop smaller than 640 x 480, scaled down to fit the desktop whole.
void default_window_size(int desktop_w, int desktop_h, int& window_w, int& window_h);
// The size of the picture in a window of the given size: the largest whole
// multiple of 640 x 480 that fits, or, in a window smaller than that, the
// picture scaled down to fit whole, with its aspect kept.
void fit_picture(int window_w, int window_h, int& picture_w, int& picture_h);
