// The platform layer on SDL 2. The rest of the program sees only media.h.
#include "media.h"
#include "media_pointer.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <SDL_test_font.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#ifdef __EMSCRIPTEN__
#include "web/media_web.h"
#endif

// The opaque handles are the SDL objects themselves; the audio device id is
// the one handle that needs a record of its own.
struct MediaStream {
    SDL_AudioDeviceID device = 0;
};

namespace {

// The arrow and the pointing hand, once made.
SDL_Cursor* pointers[2] = {};

#ifndef __EMSCRIPTEN__
// How long a lock beside a file is waited for, and how often it is tried.
constexpr int k_lock_wait_ms = 2000;
constexpr int k_lock_poll_ms = 5;
#endif

// The most working memory one clip conversion may take.
constexpr size_t k_max_convert_bytes = size_t{256} << 20;

SDL_Window* sdl(MediaWindow* win) { return reinterpret_cast<SDL_Window*>(win); }
SDL_Renderer* sdl(MediaRenderer* ren) { return reinterpret_cast<SDL_Renderer*>(ren); }
SDL_Texture* sdl(MediaTexture* tex) { return reinterpret_cast<SDL_Texture*>(tex); }

uint32_t mods_of(uint16_t sdl_mods) {
    uint32_t mods = 0;
    if (sdl_mods & KMOD_SHIFT) mods |= MEDIA_MOD_SHIFT;
    if (sdl_mods & KMOD_CTRL) mods |= MEDIA_MOD_CTRL;
    if (sdl_mods & KMOD_ALT) mods |= MEDIA_MOD_ALT;
    if (sdl_mods & KMOD_GUI) mods |= MEDIA_MOD_GUI;
    return mods;
}

// The size of the letterboxed picture of logical size lw x lh inside an
// output of ow x oh; without a logical size, the whole output.
void letterbox_size(int ow, int oh, int lw, int lh, int* w, int* h) {
    *w = ow;
    *h = oh;
    if (lw <= 0 || lh <= 0) return;
    const long long wide = static_cast<long long>(ow) * lh;
    const long long tall = static_cast<long long>(oh) * lw;
    if (wide < tall) {
        *h = static_cast<int>(wide / lw);
    } else if (wide > tall) {
        *w = static_cast<int>(tall / lh);
    }
}

// Closes the gamepads and forgets the virtual pointer's devices.
void close_devices();
// The virtual pointer no longer lives in a window that is gone.
void forget_window(SDL_Window* win);
// The X connection the loop waits on is asked for again.
void forget_x_wait();
// A new window is where the virtual pointer lives, unless it has one.
void adopt_window(SDL_Window* win);

// Makes media_error() tell what the C library said about the last failure.
void set_errno_error(const char* path) {
    SDL_SetError("%s: %s", path ? path : "(null)", std::strerror(errno));
}

}  // namespace

// ---- start and shut-down -------------------------------------------------
bool media_init_video() {
    // The program catches SIGTERM and SIGINT itself (media_catch_terminate):
    // SDL's own handlers would turn them into a window close, which during a
    // game only asks.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
    // Gamepads are welcome but not needed: without them the program goes on.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        media_log("no gamepads: %s", SDL_GetError());
    }
    return true;
}
const char* media_audio_drivers(const char* asked, bool sound_card) {
    if ((asked && *asked) || sound_card) return nullptr;
    // The sound library's own driver would print its failures on standard
    // error; a sound server may still play without a card of its own.
    return "pipewire,pulseaudio";
}

bool media_init_audio() {
#ifdef __EMSCRIPTEN__
    const bool card = true;  // the browser's sound
#else
    struct stat st;
    const bool card = ::stat("/dev/snd", &st) == 0;
#endif
    const char* drivers = media_audio_drivers(SDL_getenv("SDL_AUDIODRIVER"), card);
    if (drivers) SDL_SetHint(SDL_HINT_AUDIODRIVER, drivers);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) return true;
    if (drivers) SDL_SetError("no sound card and no sound server; sound is off");
    return false;
}
void media_quit() {
    close_devices();
    for (SDL_Cursor*& pointer : pointers) {
        if (pointer) SDL_FreeCursor(pointer);
        pointer = nullptr;
    }
    SDL_Quit();
}
const char* media_error() { return SDL_GetError(); }

void media_log(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    SDL_LogMessageV(SDL_LOG_CATEGORY_APPLICATION, SDL_LOG_PRIORITY_INFO, fmt, ap);
    va_end(ap);
}

// ---- window --------------------------------------------------------------
bool media_usable_area(int* w, int* h) {
#ifdef __EMSCRIPTEN__
    // A page scales the canvas itself: the window keeps the frame's size.
    (void)w;
    (void)h;
    return false;
#endif
    SDL_Rect area{};
    if (SDL_GetDisplayUsableBounds(0, &area) != 0 || area.w <= 0 || area.h <= 0) return false;
    if (w) *w = area.w;
    if (h) *h = area.h;
    return true;
}

MediaWindow* media_window_new(const char* title, int w, int h) {
#ifdef __EMSCRIPTEN__
    // The page scales the canvas to the browser window; the frame itself
    // keeps its size.
    const Uint32 flags = 0;
#else
    const Uint32 flags = SDL_WINDOW_RESIZABLE;
#endif
    SDL_Window* win = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w,
                                       h, flags);
    if (!win) return nullptr;
    // SDL 2 starts with text input on; the program turns it on only for names.
    SDL_StopTextInput();
    adopt_window(win);
    return reinterpret_cast<MediaWindow*>(win);
}

namespace {

// Where a window laid over the display stood before, kept with the window.
constexpr const char* k_cover_key = "zorvex-cover";
struct CoverPlace {
    int x, y, w, h;
};

CoverPlace* cover_of(SDL_Window* win) {
    return static_cast<CoverPlace*>(SDL_GetWindowData(win, k_cover_key));
}

#ifndef __EMSCRIPTEN__
// Whether a window manager that follows the desktop conventions runs on the
// window's X display: the root window then names the manager's check window.
// The X library is looked up at run time, so nothing else links it. Off X,
// the platform's full screen is trusted.
// The X library, looked up once at run time so that nothing links it; null
// when it is missing.
void* x11_library() {
    static void* x11 = SDL_LoadObject("libX11.so.6");
    return x11;
}

// The window's X display, or null when the window is not on X.
Display* x_display_of(SDL_Window* win) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!win || !SDL_GetWindowWMInfo(win, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
    return info.info.x11.display;
}

bool window_manager_runs(SDL_Window* win) {
    Display* display = x_display_of(win);
    void* x11 = display ? x11_library() : nullptr;
    if (!x11) return true;
    using InternAtom = Atom (*)(Display*, const char*, Bool);
    using RootOf = Window (*)(Display*);
    using GetProperty = int (*)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*,
                                unsigned long*, unsigned long*, unsigned char**);
    using Free = int (*)(void*);
    auto intern = reinterpret_cast<InternAtom>(SDL_LoadFunction(x11, "XInternAtom"));
    auto root_of = reinterpret_cast<RootOf>(SDL_LoadFunction(x11, "XDefaultRootWindow"));
    auto get = reinterpret_cast<GetProperty>(SDL_LoadFunction(x11, "XGetWindowProperty"));
    auto x_free = reinterpret_cast<Free>(SDL_LoadFunction(x11, "XFree"));
    if (!intern || !root_of || !get || !x_free) return true;
    const Atom check = intern(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const int got = get(display, root_of(display), check, 0, 1, False, AnyPropertyType, &type,
                        &format, &count, &after, &data);
    if (data) x_free(data);
    return got == Success && type != None && count > 0;
}
#endif

}  // namespace

MediaFullscreenWay media_fullscreen_way(const char* video_driver, bool window_manager) {
    // Only on X does a window stay as it is when nobody carries out the request.
    const bool x11 = video_driver && std::strcmp(video_driver, "x11") == 0;
    return x11 && !window_manager ? MEDIA_FULLSCREEN_COVER : MEDIA_FULLSCREEN_ASK;
}

void media_window_free(MediaWindow* win) {
    if (!win) return;
    forget_window(sdl(win));
    delete cover_of(sdl(win));
    SDL_DestroyWindow(sdl(win));
}

void media_window_size(MediaWindow* win, int* w, int* h) {
    int ww = 0, wh = 0;
    if (win) SDL_GetWindowSize(sdl(win), &ww, &wh);
    if (w) *w = ww;
    if (h) *h = wh;
}

#ifndef __EMSCRIPTEN__
bool media_window_fullscreen(MediaWindow* win) {
    return win && ((SDL_GetWindowFlags(sdl(win)) & SDL_WINDOW_FULLSCREEN) != 0 || cover_of(sdl(win)));
}

void media_window_set_fullscreen(MediaWindow* win, bool on) {
    if (!win) return;
    SDL_Window* w = sdl(win);
    if (CoverPlace* was = cover_of(w)) {
        if (on) return;
        // Back where the window stood, at its size.
        SDL_SetWindowData(w, k_cover_key, nullptr);
        SDL_SetWindowSize(w, was->w, was->h);
        SDL_SetWindowPosition(w, was->x, was->y);
        delete was;
        return;
    }
    SDL_Rect display{};
    if (on && media_fullscreen_way(SDL_GetCurrentVideoDriver(), window_manager_runs(w)) ==
                  MEDIA_FULLSCREEN_COVER &&
        SDL_GetDisplayBounds(std::max(SDL_GetWindowDisplayIndex(w), 0), &display) == 0) {
        CoverPlace* place = new CoverPlace{};
        SDL_GetWindowPosition(w, &place->x, &place->y);
        SDL_GetWindowSize(w, &place->w, &place->h);
        SDL_SetWindowData(w, k_cover_key, place);
        SDL_SetWindowPosition(w, display.x, display.y);
        SDL_SetWindowSize(w, display.w, display.h);
        SDL_RaiseWindow(w);
        return;
    }
    SDL_SetWindowFullscreen(w, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

void media_text_input_start(MediaWindow* win) {
    if (win) SDL_StartTextInput();
}

void media_text_input_stop(MediaWindow* win) {
    if (win) SDL_StopTextInput();
}
#endif  // in a browser: media_web.cpp

// ---- renderer ------------------------------------------------------------
namespace {

// A GPU device node, without which OpenGL can only run in software.
bool have_gpu_device() {
    struct stat st;
    return stat("/dev/dri", &st) == 0 && S_ISDIR(st.st_mode);
}

// What OpenGL's GL_RENDERER says on a hidden probe window; empty without
// OpenGL.
std::string probe_gl_renderer() {
    constexpr unsigned k_gl_renderer = 0x1F01;
    std::string name;
    SDL_Window* probe = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!probe) return name;
    if (SDL_GLContext context = SDL_GL_CreateContext(probe)) {
        using GetString = const unsigned char* (*)(unsigned);
        auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
        const unsigned char* text = get ? get(k_gl_renderer) : nullptr;
        if (text) name = reinterpret_cast<const char*>(text);
        SDL_GL_DeleteContext(context);
    }
    SDL_DestroyWindow(probe);
    return name;
}

}  // namespace

MediaRendererChoice media_pick_renderer(const char* forced, bool gpu_device,
                                        const std::string& gl_renderer) {
    if (forced && *forced) return {false, "as SDL_RENDER_DRIVER asks"};
    if (!gpu_device) return {true, "no GPU device"};
    if (gl_renderer.empty()) return {true, "no OpenGL"};
    std::string lower = gl_renderer;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* soft : {"llvmpipe", "softpipe", "swrast"}) {
        if (lower.find(soft) != std::string::npos) return {true, "OpenGL runs in software"};
    }
    return {false, "a GPU"};
}

MediaRenderer* media_renderer_new(MediaWindow* win) {
    if (!win) return nullptr;
    const char* forced = SDL_getenv("SDL_RENDER_DRIVER");
    const bool gpu = have_gpu_device();
    // Probing OpenGL costs a context; only a machine with a GPU device needs it.
    const std::string gl = (forced && *forced) || !gpu ? std::string() : probe_gl_renderer();
    const MediaRendererChoice choice = media_pick_renderer(forced, gpu, gl);
    if (choice.software) {
        // The software renderer with shared-memory presents, not a window
        // framebuffer drawn through a software OpenGL.
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    SDL_Renderer* ren = SDL_CreateRenderer(sdl(win), -1, 0);
    if (!ren) return nullptr;
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(ren, &info);
    media_log("renderer: %s (%s%s%s)", info.name ? info.name : "?", choice.reason,
              gl.empty() ? "" : ", OpenGL: ", gl.c_str());
    return reinterpret_cast<MediaRenderer*>(ren);
}

void media_renderer_free(MediaRenderer* ren) {
    if (ren) SDL_DestroyRenderer(sdl(ren));
}

int media_whole_scale(int out_w, int out_h, int logical_w, int logical_h) {
    if (out_w <= 0 || out_h <= 0 || logical_w <= 0 || logical_h <= 0) return 0;
    // The largest whole number of times the frame fits both ways.
    return std::min(out_w / logical_w, out_h / logical_h);
}

namespace {

// Whole-pixel steps wherever one step of the frame fits the output.
void fit_whole_scale(SDL_Renderer* ren) {
    if (!ren) return;
    int ow = 0, oh = 0, lw = 0, lh = 0;
    if (SDL_GetRendererOutputSize(ren, &ow, &oh) != 0) return;
    SDL_RenderGetLogicalSize(ren, &lw, &lh);
    if (lw <= 0 || lh <= 0) return;
    const SDL_bool whole = media_whole_scale(ow, oh, lw, lh) > 0 ? SDL_TRUE : SDL_FALSE;
    if (SDL_RenderGetIntegerScale(ren) != whole) SDL_RenderSetIntegerScale(ren, whole);
}

}  // namespace

bool media_set_logical_size(MediaRenderer* ren, int w, int h) {
    if (!ren || SDL_RenderSetLogicalSize(sdl(ren), w, h) != 0) return false;
    fit_whole_scale(sdl(ren));
    pointer_home(static_cast<float>(w) / 2, static_cast<float>(h) / 2);
    return true;
}

bool media_leaves_bars(int out_w, int out_h, int logical_w, int logical_h) {
    if (out_w <= 0 || out_h <= 0 || logical_w <= 0 || logical_h <= 0) return true;
    // In whole steps the frame covers the output only where it fits exactly;
    // an output too small for one step takes the frame scaled evenly down,
    // which covers it when both have the same shape.
    const int whole = media_whole_scale(out_w, out_h, logical_w, logical_h);
    if (whole > 0) return whole * logical_w != out_w || whole * logical_h != out_h;
    return int64_t{out_w} * logical_h != int64_t{out_h} * logical_w;
}

bool media_letterboxed(MediaRenderer* ren) {
    if (!ren) return false;
    int ow = 0, oh = 0, lw = 0, lh = 0;
    if (SDL_GetRendererOutputSize(sdl(ren), &ow, &oh) != 0) return true;
    SDL_RenderGetLogicalSize(sdl(ren), &lw, &lh);
    return media_leaves_bars(ow, oh, lw, lh);
}

void media_show_pointer(bool shown) { SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE); }

void media_pointer_hand(bool hand) {
    // Each system pointer is made when first wanted and kept until media_quit.
    SDL_Cursor*& wanted = pointers[hand ? 1 : 0];
    if (!wanted) wanted = SDL_CreateSystemCursor(hand ? SDL_SYSTEM_CURSOR_HAND : SDL_SYSTEM_CURSOR_ARROW);
    if (wanted && SDL_GetCursor() != wanted) SDL_SetCursor(wanted);
}

bool media_set_vsync(MediaRenderer* ren, int interval) {
    return ren && SDL_RenderSetVSync(sdl(ren), interval) == 0;
}

void media_draw_color(MediaRenderer* ren, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    if (ren) SDL_SetRenderDrawColor(sdl(ren), r, g, b, a);
}

void media_clear(MediaRenderer* ren) {
    if (ren) SDL_RenderClear(sdl(ren));
}

namespace {
bool window_changed = true;
// The clip media_clip set, so that what lies wholly outside it is not even
// handed to the renderer (one frame is drawn once for each changed rectangle).
SDL_Renderer* clip_renderer = nullptr;
SDL_Rect clip_now{};

bool outside_clip(MediaRenderer* ren, float x, float y, float w, float h) {
    if (sdl(ren) != clip_renderer) return false;
    return x >= static_cast<float>(clip_now.x + clip_now.w) || y >= static_cast<float>(clip_now.y + clip_now.h) ||
           x + w <= static_cast<float>(clip_now.x) || y + h <= static_cast<float>(clip_now.y);
}
}  // namespace

void media_fill_rect(MediaRenderer* ren, float x, float y, float w, float h) {
    if (!ren || outside_clip(ren, x, y, w, h)) return;
    const SDL_FRect rect{x, y, w, h};
    SDL_RenderFillRectF(sdl(ren), &rect);
}

void media_outline_rect(MediaRenderer* ren, float x, float y, float w, float h) {
    if (!ren || outside_clip(ren, x, y, w, h)) return;
    const SDL_FRect rect{x, y, w, h};
    SDL_RenderDrawRectF(sdl(ren), &rect);
}

void media_line(MediaRenderer* ren, float x1, float y1, float x2, float y2) {
    if (ren) SDL_RenderDrawLineF(sdl(ren), x1, y1, x2, y2);
}

namespace {

// ZORVEX_PRESENTS=<file>: the number of presents so far, kept as one 64-bit
// count in the file (mapped, so counting costs nothing), for measuring.
volatile uint64_t* present_count = nullptr;
bool present_count_tried = false;

void count_present() {
    if (!present_count_tried) {
        present_count_tried = true;
        const char* path = SDL_getenv("ZORVEX_PRESENTS");
        const int fd = path && *path ? open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644) : -1;
        if (fd >= 0) {
            if (ftruncate(fd, sizeof(uint64_t)) == 0) {
                void* map = mmap(nullptr, sizeof(uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
                if (map != MAP_FAILED) present_count = static_cast<volatile uint64_t*>(map);
            }
            close(fd);
        }
    }
    if (present_count) *present_count = *present_count + 1;
}

}  // namespace

void media_present(MediaRenderer* ren) {
    if (!ren) return;
    SDL_RenderPresent(sdl(ren));
    count_present();
}

// ---- presenting by rectangles ------------------------------------------------
// The software renderer draws straight into the window's own surface, which
// keeps what it shows between frames; only the rectangles that changed are
// drawn again (the renderer clipped to each) and handed to the window.


bool media_present_by_rects(MediaRenderer* ren) {
#ifdef __EMSCRIPTEN__
    (void)ren;
    return false;  // a browser's canvas keeps nothing between frames
#else
    if (!ren || SDL_GetRenderTarget(sdl(ren)) || !SDL_RenderGetWindow(sdl(ren))) return false;
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(sdl(ren), &info) != 0 || !info.name ||
        std::strcmp(info.name, "software") != 0) {
        return false;
    }
    // Scaled by a whole number, a clipped copy draws the very pixels of the
    // whole one; other scales round differently at the clip's edges.
    float sx = 0, sy = 0;
    SDL_RenderGetScale(sdl(ren), &sx, &sy);
    return sx >= 1 && sx == sy && sx == std::floor(sx);
#endif
}

void media_clip(MediaRenderer* ren, const MediaRect* rect) {
    if (!ren) return;
    if (!rect) {
        SDL_RenderSetClipRect(sdl(ren), nullptr);
        clip_renderer = nullptr;
        return;
    }
    const SDL_Rect r{rect->x, rect->y, rect->w, rect->h};
    SDL_RenderSetClipRect(sdl(ren), &r);
    clip_renderer = sdl(ren);
    clip_now = r;
}

bool media_clip_inside(MediaRenderer* ren, int x, int y, int w, int h) {
    if (!ren || sdl(ren) != clip_renderer) return false;
    return clip_now.x >= x && clip_now.y >= y && clip_now.x + clip_now.w <= x + w &&
           clip_now.y + clip_now.h <= y + h;
}

bool media_clip_misses(MediaRenderer* ren, int x, int y, int w, int h) {
    return ren && outside_clip(ren, static_cast<float>(x), static_cast<float>(y),
                               static_cast<float>(w), static_cast<float>(h));
}

void media_present_rects(MediaRenderer* ren, const MediaRect* rects, int count) {
    if (!ren) return;
    SDL_Window* win = SDL_RenderGetWindow(sdl(ren));
    if (!win || count <= 0 || !rects || count > 64) {
        media_present(ren);
        return;
    }
    SDL_RenderFlush(sdl(ren));
    int ww = 0, wh = 0;
    SDL_GetWindowSize(win, &ww, &wh);
    SDL_Rect out[64];
    int n = 0;
    for (int i = 0; i < count; ++i) {
        const MediaRect& r = rects[i];
        // At a whole scale both corners land on whole window pixels.
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        SDL_RenderLogicalToWindow(sdl(ren), static_cast<float>(r.x), static_cast<float>(r.y), &x0, &y0);
        SDL_RenderLogicalToWindow(sdl(ren), static_cast<float>(r.x + r.w),
                                  static_cast<float>(r.y + r.h), &x1, &y1);
        x0 = std::max(0, x0);
        y0 = std::max(0, y0);
        x1 = std::min(ww, x1);
        y1 = std::min(wh, y1);
        if (x1 > x0 && y1 > y0) out[n++] = SDL_Rect{x0, y0, x1 - x0, y1 - y0};
    }
    if (n == 0) return;
    if (SDL_UpdateWindowSurfaceRects(win, out, n) != 0) {
        media_present(ren);
        return;
    }
    count_present();
}

bool media_take_window_changed() {
    const bool changed = window_changed;
    window_changed = false;
    return changed;
}

bool media_read_pixels(MediaRenderer* ren, std::vector<uint8_t>* rgba, int* w, int* h) {
    if (!ren || !rgba || !w || !h) return false;
    int ow = 0, oh = 0;
    if (SDL_GetRendererOutputSize(sdl(ren), &ow, &oh) != 0) return false;
    int lw = 0, lh = 0;
    SDL_RenderGetLogicalSize(sdl(ren), &lw, &lh);
    int pw = 0, ph = 0;
    letterbox_size(ow, oh, lw, lh, &pw, &ph);
    if (pw <= 0 || ph <= 0) return false;
    std::vector<uint8_t> buf(static_cast<size_t>(pw) * static_cast<size_t>(ph) * 4);
    // ABGR8888 is R, G, B, A in memory order on every byte order SDL supports.
    if (SDL_RenderReadPixels(sdl(ren), nullptr, SDL_PIXELFORMAT_ABGR8888, buf.data(), pw * 4) !=
        0) {
        return false;
    }
    rgba->swap(buf);
    *w = pw;
    *h = ph;
    return true;
}

void media_debug_text(MediaRenderer* ren, float x, float y, const char* s) {
    if (!ren || !s) return;
    SDLTest_DrawString(sdl(ren), static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)),
                       s);
}

void media_debug_text_close() { SDLTest_CleanupTextDrawing(); }

// ---- textures --------------------------------------------------------------
MediaTexture* media_texture_new(MediaRenderer* ren, int w, int h) {
    if (!ren || w <= 0 || h <= 0) return nullptr;
    SDL_Texture* tex =
        SDL_CreateTexture(sdl(ren), SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, w, h);
    if (!tex) return nullptr;
    SDL_SetTextureScaleMode(tex, SDL_ScaleModeNearest);
    return reinterpret_cast<MediaTexture*>(tex);
}

namespace {

// R, G, B, A pixels to B, G, R, A (alpha kept), eight at a time as one
// vector, then one by one.
using Pixels8 = uint32_t __attribute__((vector_size(32)));

// By reference, so that no vector crosses a call boundary of the baseline build.
template <typename T>
inline void swap_red_blue_of(T& v) {
    v = (v & 0xFF00FF00u) | ((v & 0x000000FFu) << 16) | ((v >> 16) & 0x000000FFu);
}

MEDIA_VECTOR_CLONES void swap_red_blue(uint8_t* __restrict dst,
                                                                    const uint8_t* __restrict src,
                                                                    int pixels) {
    int i = 0;
    for (; i + 8 <= pixels; i += 8) {
        Pixels8 v;
        std::memcpy(&v, src + i * 4, sizeof v);
        swap_red_blue_of(v);
        std::memcpy(dst + i * 4, &v, sizeof v);
    }
    for (; i < pixels; ++i) {
        uint32_t v;
        std::memcpy(&v, src + i * 4, 4);
        swap_red_blue_of(v);
        std::memcpy(dst + i * 4, &v, 4);
    }
}

}  // namespace

namespace {

// An opaque texture in the window's own format: a copy needs no conversion,
// and without blending it is a plain copy of rows.
MediaTexture* new_opaque(MediaRenderer* ren, int w, int h, int access) {
    if (!ren || w <= 0 || h <= 0) return nullptr;
    SDL_Window* win = SDL_RenderGetWindow(sdl(ren));
    uint32_t format = win ? SDL_GetWindowPixelFormat(win) : uint32_t{SDL_PIXELFORMAT_UNKNOWN};
    if (format == SDL_PIXELFORMAT_UNKNOWN || SDL_ISPIXELFORMAT_ALPHA(format) ||
        SDL_BYTESPERPIXEL(format) != 4) {
        format = SDL_PIXELFORMAT_RGB888;
    }
    SDL_Texture* tex = SDL_CreateTexture(sdl(ren), format, access, w, h);
    if (!tex) return nullptr;
    SDL_SetTextureScaleMode(tex, SDL_ScaleModeNearest);
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_NONE);
    return reinterpret_cast<MediaTexture*>(tex);
}

}  // namespace

MediaTexture* media_texture_new_opaque(MediaRenderer* ren, int w, int h) {
    return new_opaque(ren, w, h, SDL_TEXTUREACCESS_STREAMING);
}

MediaTexture* media_texture_new_target(MediaRenderer* ren, int w, int h) {
    if (!ren || !SDL_RenderTargetSupported(sdl(ren))) return nullptr;
    return new_opaque(ren, w, h, SDL_TEXTUREACCESS_TARGET);
}

bool media_target(MediaRenderer* ren, MediaTexture* tex) {
    return ren && SDL_SetRenderTarget(sdl(ren), tex ? sdl(tex) : nullptr) == 0;
}

void media_texture_free(MediaTexture* tex) {
    if (tex) SDL_DestroyTexture(sdl(tex));
}

bool media_texture_update_rect(MediaTexture* tex, int x, int y, int w, int h, const void* rgba,
                               int pitch) {
    if (!tex || !rgba) return false;
    uint32_t format = 0;
    int access = 0, tw = 0, th = 0;
    if (SDL_QueryTexture(sdl(tex), &format, &access, &tw, &th) != 0) return false;
    if (x < 0 || y < 0 || w <= 0 || h <= 0 || x > tw - w || y > th - h) return false;
    const SDL_Rect rect = {x, y, w, h};
    if (access != SDL_TEXTUREACCESS_STREAMING) {
        return SDL_UpdateTexture(sdl(tex), &rect, rgba, pitch) == 0;
    }
    // Converted straight into the texture's memory.
    void* pixels = nullptr;
    int dst_pitch = 0;
    if (SDL_LockTexture(sdl(tex), &rect, &pixels, &dst_pitch) != 0) return false;
    bool ok = true;
    if (format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888) {
        // B, G, R, X in memory: the red and blue bytes swap places, in a
        // loop the compiler widens (SDL's general converter goes pixel by pixel).
        for (int row = 0; row < h; ++row) {
            swap_red_blue(static_cast<uint8_t*>(pixels) + static_cast<ptrdiff_t>(row) * dst_pitch,
                          static_cast<const uint8_t*>(rgba) + static_cast<ptrdiff_t>(row) * pitch, w);
        }
    } else {
        ok = SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_ABGR8888, rgba, pitch, format, pixels,
                               dst_pitch) == 0;
    }
    SDL_UnlockTexture(sdl(tex));
    return ok;
}

bool media_texture_update(MediaTexture* tex, const void* rgba, int pitch) {
    int w = 0, h = 0;
    if (!tex || SDL_QueryTexture(sdl(tex), nullptr, nullptr, &w, &h) != 0) return false;
    return media_texture_update_rect(tex, 0, 0, w, h, rgba, pitch);
}

void media_texture_blend(MediaTexture* tex, bool alpha_blend) {
    if (tex) SDL_SetTextureBlendMode(sdl(tex), alpha_blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
}

void media_texture_color(MediaTexture* tex, uint8_t r, uint8_t g, uint8_t b) {
    if (tex) SDL_SetTextureColorMod(sdl(tex), r, g, b);
}

void media_texture_draw(MediaRenderer* ren, MediaTexture* tex, float x, float y, float w,
                        float h) {
    if (!ren || !tex || outside_clip(ren, x, y, w, h)) return;
    const SDL_FRect dst{x, y, w, h};
    SDL_RenderCopyF(sdl(ren), sdl(tex), nullptr, &dst);
}

void media_texture_draw_part(MediaRenderer* ren, MediaTexture* tex, const MediaRect& part, float x,
                             float y) {
    const float w = static_cast<float>(part.w), h = static_cast<float>(part.h);
    if (!ren || !tex || part.w <= 0 || part.h <= 0 || outside_clip(ren, x, y, w, h)) return;
    const SDL_Rect src{part.x, part.y, part.w, part.h};
    const SDL_FRect dst{x, y, w, h};
    SDL_RenderCopyF(sdl(ren), sdl(tex), &src, &dst);
}

// ---- input ---------------------------------------------------------------
namespace {

// Set by SIGTERM and SIGINT; read by the event poll.
volatile sig_atomic_t terminate_asked = 0;

void on_terminate(int) { terminate_asked = 1; }

// The window the virtual pointer lives in: the last one steered or freed,
// else the window an event names, else the first one there is.
SDL_Window* pointer_window = nullptr;

SDL_Window* window_for(uint32_t window_id) {
    if (SDL_Window* win = SDL_GetWindowFromID(window_id)) return win;
    if (pointer_window) return pointer_window;
    return SDL_GetMouseFocus() ? SDL_GetMouseFocus() : SDL_GetKeyboardFocus();
}

// The system pointer was put at (x, y) in the frame: until the motion that
// put sends back arrives, what comes from the mouse was made before it (or
// is the platform's own move back on leaving relative motion) and would pull
// the pointer back to where it was. A put that sends nothing back holds for
// a moment only.
constexpr uint64_t k_put_wait_ms = 100;
struct PendingPut {
    float x = 0, y = 0;
    uint64_t until_ms = 0;  // 0: none
};
PendingPut pending_put;

// True for a mouse motion to follow; false for one that came before the put.
bool after_put(float x, float y) {
    if (pending_put.until_ms == 0) return true;
    if (std::fabs(pending_put.x - x) <= 1 && std::fabs(pending_put.y - y) <= 1) {
        pending_put.until_ms = 0;  // the put's own motion: the pointer is there already
        return false;
    }
    if (SDL_GetTicks64() < pending_put.until_ms) return false;
    pending_put.until_ms = 0;
    return true;
}

// Puts the system pointer where the virtual one asks to be shown.
void follow_warp() {
    float x = 0, y = 0;
    if (!pointer_take_warp(&x, &y)) return;
    SDL_Window* win = window_for(0);
    SDL_Renderer* ren = win ? SDL_GetRenderer(win) : nullptr;
    if (!ren) return;
    // A pointer steered far out (the ship turns without end) shows at the
    // frame's edge.
    int lw = 0, lh = 0;
    SDL_RenderGetLogicalSize(ren, &lw, &lh);
    if (lw > 0 && lh > 0) {
        x = std::clamp(x, 0.0f, static_cast<float>(lw - 1));
        y = std::clamp(y, 0.0f, static_cast<float>(lh - 1));
    }
    int wx = 0, wy = 0;
    SDL_RenderLogicalToWindow(ren, x, y, &wx, &wy);
    float ex = 0, ey = 0;
    SDL_RenderWindowToLogical(ren, wx, wy, &ex, &ey);
    pending_put = {std::trunc(ex), std::trunc(ey), SDL_GetTicks64() + k_put_wait_ms};
    SDL_WarpMouseInWindow(win, wx, wy);
}

// The gamepads open now, so they can be closed again.
constexpr int k_max_pads = k_pointer_pads;
SDL_GameController* pads[k_max_pads] = {};

void open_pad(int device) {
    SDL_GameController* pad = SDL_GameControllerOpen(device);
    if (!pad) return;
    for (SDL_GameController*& slot : pads) {
        if (!slot) {
            slot = pad;
            return;
        }
    }
    SDL_GameControllerClose(pad);  // more than we follow
}

void close_pad(SDL_JoystickID id) {
    for (SDL_GameController*& slot : pads) {
        if (slot && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(slot)) == id) {
            SDL_GameControllerClose(slot);
            slot = nullptr;
        }
    }
    pointer_pad_gone(id);
}

void adopt_window(SDL_Window* win) {
    if (!pointer_window) pointer_window = win;
}

void forget_window(SDL_Window* win) {
    if (pointer_window == win) pointer_window = nullptr;
    forget_x_wait();
}

void close_devices() {
    for (SDL_GameController*& slot : pads) {
        if (slot) SDL_GameControllerClose(slot);
        slot = nullptr;
    }
    pointer_window = nullptr;
    forget_x_wait();
    pending_put = PendingPut{};
    pointer_reset();
}

PadButton pad_button(uint8_t button) {
    switch (button) {
        case SDL_CONTROLLER_BUTTON_A: return PAD_A;
        case SDL_CONTROLLER_BUTTON_B: return PAD_B;
        case SDL_CONTROLLER_BUTTON_BACK: return PAD_BACK;
        case SDL_CONTROLLER_BUTTON_START: return PAD_START;
        case SDL_CONTROLLER_BUTTON_DPAD_UP: return PAD_UP;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return PAD_DOWN;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return PAD_LEFT;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return PAD_RIGHT;
        default: return PAD_OTHER;
    }
}

// A finger's place, given as parts of the window, in frame coordinates.
bool finger_in_frame(const SDL_TouchFingerEvent& f, float* x, float* y) {
    SDL_Window* win = window_for(f.windowID);
    SDL_Renderer* ren = win ? SDL_GetRenderer(win) : nullptr;
    if (!ren) return false;
    int w = 0, h = 0;
    SDL_GetWindowSize(win, &w, &h);
    SDL_RenderWindowToLogical(ren, static_cast<int>(f.x * static_cast<float>(w)),
                              static_cast<int>(f.y * static_cast<float>(h)), x, y);
    return true;
}

// Events of the pointing devices go to the virtual pointer, which queues
// what comes of them.
void to_pointer(const SDL_Event& e) {
    switch (e.type) {
        // SDL 2 has already mapped these into the logical frame. A touch's
        // copy as a mouse event is left out: the finger itself is followed.
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID) return;
            if (!pointer_by_movement() &&
                !after_put(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y))) {
                return;
            }
            pointer_mouse_motion(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y),
                                 static_cast<float>(e.motion.xrel), static_cast<float>(e.motion.yrel));
            return;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) return;
            pointer_mouse_button(e.type == SDL_MOUSEBUTTONDOWN, static_cast<float>(e.button.x),
                                 static_cast<float>(e.button.y));
            return;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            float x = 0, y = 0;
            if (!finger_in_frame(e.tfinger, &x, &y)) return;
            const FingerPhase phase = e.type == SDL_FINGERDOWN   ? FINGER_DOWN
                                      : e.type == SDL_FINGERUP ? FINGER_UP
                                                               : FINGER_MOVE;
            pointer_finger(phase, static_cast<int64_t>(e.tfinger.fingerId), x, y);
            return;
        }
        case SDL_CONTROLLERDEVICEADDED: open_pad(e.cdevice.which); return;
        case SDL_CONTROLLERDEVICEREMOVED: close_pad(e.cdevice.which); return;
        case SDL_CONTROLLERAXISMOTION:
            if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) {
                pointer_pad_axis(e.caxis.which, PAD_AXIS_X, e.caxis.value);
            } else if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) {
                pointer_pad_axis(e.caxis.which, PAD_AXIS_Y, e.caxis.value);
            }
            return;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            pointer_pad_button(e.cbutton.which, pad_button(e.cbutton.button),
                               e.type == SDL_CONTROLLERBUTTONDOWN);
            return;
        default: return;
    }
}

// The program's event for an SDL event; false for one it has no use for or
// that went to the virtual pointer.
bool translate(const SDL_Event& e, MediaEvent* out) {
    switch (e.type) {
        case SDL_QUIT:
            out->type = MEDIA_EVENT_QUIT;
            return true;
        case SDL_KEYDOWN:
            if (pointer_key(e.key.keysym.sym, mods_of(e.key.keysym.mod), true, e.key.repeat != 0)) {
                return false;
            }
            out->type = MEDIA_EVENT_KEY;
            out->key = e.key.keysym.sym;
            out->mods = mods_of(e.key.keysym.mod);
            out->repeat = e.key.repeat != 0;
            return true;
        case SDL_KEYUP:
            pointer_key(e.key.keysym.sym, mods_of(e.key.keysym.mod), false, false);
            return false;
        case SDL_TEXTINPUT:
            out->type = MEDIA_EVENT_TEXT;
            SDL_strlcpy(out->text, e.text.text, sizeof out->text);
            return true;
        default:
            to_pointer(e);
            return false;
    }
}

}  // namespace

void media_catch_terminate() {
    struct sigaction action {};
    action.sa_handler = on_terminate;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

namespace {
bool events_seen = false;
}  // namespace

bool media_take_events_seen() {
    const bool seen = events_seen;
    events_seen = false;
    return seen;
}

namespace {

#ifndef __EMSCRIPTEN__
// On X with no gamepad to read, the loop waits on the display's connection
// itself. SDL's own wait looks for new events twice before it sleeps, and
// each look reads the connection four times; after a wake-up the first look
// costs as much as the sleep. So a look is taken only where it can find
// something: not twice in one pass of the loop, and not right after a wait
// that saw nothing arrive (but at least every k_look_us, for what does not
// come through the connection: a gamepad plugged in, an input method).
struct XWait {
    bool tried = false;
    int fd = -1;
    Display* display = nullptr;
    int (*queued)(Display*, int) = nullptr;  // XEventsQueued
    int (*flush)(Display*) = nullptr;        // XFlush
};
XWait x_wait;
bool waiting_on_x = false;   // the last wait was on the connection
uint64_t looked_us = 0;      // when the queues were last known to hold nothing new
uint64_t pumped_us = 0;      // when SDL last looked
constexpr uint64_t k_pass_us = 2000;   // looks closer than this are one pass's
constexpr uint64_t k_look_us = 250000;

uint64_t now_us() {
    return SDL_GetPerformanceCounter() * 1000000 / SDL_GetPerformanceFrequency();
}

bool x_wait_ready() {
    if (x_wait.tried) return x_wait.fd >= 0;
    SDL_Window* win = window_for(0);
    if (!win) return false;  // asked again once there is a window
    x_wait.tried = true;
    Display* display = x_display_of(win);
    void* x11 = display ? x11_library() : nullptr;
    if (!x11) return false;
    x_wait.queued = reinterpret_cast<int (*)(Display*, int)>(SDL_LoadFunction(x11, "XEventsQueued"));
    x_wait.flush = reinterpret_cast<int (*)(Display*)>(SDL_LoadFunction(x11, "XFlush"));
    if (!x_wait.queued || !x_wait.flush) return false;
    x_wait.display = display;
    x_wait.fd = ConnectionNumber(display);
    return true;
}
#endif

#ifndef __EMSCRIPTEN__
// Whether this wait is on the display's connection: on X, with no gamepad
// to read by looking.
bool wait_on_x() {
    waiting_on_x = x_wait_ready() && SDL_NumJoysticks() == 0;
    return waiting_on_x;
}

// After a wait on the connection: the next pass need not look when nothing
// came, unless SDL has not looked for a while.
void note_wait_end(bool came) {
    const uint64_t now = now_us();
    looked_us = !came && now - pumped_us < k_look_us ? now : 0;
}
#endif

void forget_x_wait() {
#ifndef __EMSCRIPTEN__
    x_wait = XWait{};
    waiting_on_x = false;
#endif
}

// The next event of SDL's queue, looking for new ones as the wait allows.
bool next_sdl_event(SDL_Event* e) {
#ifndef __EMSCRIPTEN__
    if (waiting_on_x) {
        if (SDL_PeepEvents(e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) return true;
        const uint64_t now = now_us();
        if (now - looked_us < k_pass_us) return false;
        SDL_PumpEvents();
        looked_us = pumped_us = now_us();
        return SDL_PeepEvents(e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0;
    }
#endif
    return SDL_PollEvent(e) != 0;
}

}  // namespace

bool media_poll_event(MediaEvent* ev) {
    if (!ev) return false;
    if (terminate_asked) {
        events_seen = true;
        terminate_asked = 0;
        *ev = MediaEvent{};
        ev->type = MEDIA_EVENT_TERMINATE;
        return true;
    }
    SDL_Event e;
    // Events the program has no use for are skipped here; the pointer's own
    // come first, in the order their devices made them.
    for (;;) {
        if (pointer_next(ev)) {
            follow_warp();
            return true;
        }
        if (!next_sdl_event(&e)) return false;
        events_seen = true;
        // What the window shows may be lost or moved: the next frame is drawn whole.
        if (e.type == SDL_WINDOWEVENT || e.type == SDL_RENDER_TARGETS_RESET ||
            e.type == SDL_RENDER_DEVICE_RESET) {
            window_changed = true;
        }
        if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            fit_whole_scale(SDL_GetRenderer(SDL_GetWindowFromID(e.window.windowID)));
        }
        MediaEvent out;
        if (translate(e, &out)) {
            *ev = out;
            return true;
        }
    }
}

bool media_wait_event(uint32_t timeout_ms) {
    if (terminate_asked) return true;
    const int timeout = static_cast<int>(std::min<uint32_t>(timeout_ms, INT_MAX));
#ifndef __EMSCRIPTEN__
    // A gamepad is read by looking, so SDL's own wait then looks now and again.
    if (wait_on_x()) {
        // What is queued already, in SDL or in the X library, needs no wait.
        if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) ||
            x_wait.queued(x_wait.display, 0 /* QueuedAlready */) > 0) {
            looked_us = 0;
            return true;
        }
        x_wait.flush(x_wait.display);
        pollfd connection{x_wait.fd, POLLIN, 0};
        const int ready = poll(&connection, 1, timeout);
        note_wait_end(ready != 0);
        return ready > 0 || terminate_asked;
    }
#endif
    // Any event wakes the wait (a window shown again must be redrawn too);
    // it stays in the queue for media_poll_event.
    return SDL_WaitEventTimeout(nullptr, timeout) != 0 || terminate_asked;
}

bool media_sleep_through(uint32_t timeout_ms) {
#ifdef __EMSCRIPTEN__
    return media_wait_event(timeout_ms);
#else
    if (terminate_asked) return true;
    if (wait_on_x()) x_wait.flush(x_wait.display);
    // A signal ends the sleep early (poll is never restarted).
    const uint64_t end = now_us() + uint64_t{timeout_ms} * 1000;
    for (uint64_t now = now_us(); now < end && !terminate_asked; now = now_us()) {
        poll(nullptr, 0, static_cast<int>((end - now + 999) / 1000));
    }
    if (waiting_on_x) {
        // The pass after the sleep looks for events only when some came.
        pollfd connection{x_wait.fd, POLLIN, 0};
        note_wait_end(SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) ||
                      x_wait.queued(x_wait.display, 0 /* QueuedAlready */) > 0 ||
                      poll(&connection, 1, 0) > 0);
    }
    return terminate_asked != 0;
#endif
}

uint32_t media_buttons() {
    const uint32_t held = SDL_GetMouseState(nullptr, nullptr);
    uint32_t buttons = pointer_buttons();
    if (held & SDL_BUTTON_LMASK) buttons |= MEDIA_BUTTON_LEFT;
    if (held & SDL_BUTTON_RMASK) buttons |= MEDIA_BUTTON_RIGHT;
    return buttons;
}

// ---- the virtual pointer ---------------------------------------------------
void media_pointer_steer(MediaWindow* win, bool by_movement, float x0, float y0, float x1,
                         float y1) {
    if (win) pointer_window = sdl(win);
    if (!pointer_set_steer(by_movement, x0, y0, x1, y1) || !pointer_window) return;
    // Moved by its movement, the mouse may go on for ever; under the mouse,
    // it only stays in the window.
    SDL_SetWindowGrab(pointer_window, SDL_TRUE);
    if (SDL_SetRelativeMouseMode(by_movement ? SDL_TRUE : SDL_FALSE) != 0 && by_movement) {
        media_log("no relative mouse motion: %s", SDL_GetError());
    }
}

void media_pointer_free(MediaWindow* win) {
    if (win) pointer_window = sdl(win);
    if (!pointer_set_free()) return;
    if (pointer_window) {
        SDL_SetRelativeMouseMode(SDL_FALSE);
        SDL_SetWindowGrab(pointer_window, SDL_FALSE);
    }
    follow_warp();
}

void media_pointer_place(float x, float y) {
    pointer_place(x, y);
    follow_warp();
}

void media_pointer_tick(uint64_t now_ms) {
    pointer_tick(now_ms);
    follow_warp();
}

// ---- audio ---------------------------------------------------------------
MediaStream* media_stream_open() {
    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = MEDIA_AUDIO_RATE;
    want.format = AUDIO_U8;
    want.channels = 1;
    want.samples = 512;  // a small buffer keeps the tail after a clear short
    SDL_AudioSpec have;
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) return nullptr;
    MediaStream* s = new MediaStream;
    s->device = device;
    return s;
}

bool media_stream_resume(MediaStream* s) {
    if (!s) return false;
    SDL_PauseAudioDevice(s->device, 0);
    return true;
}

bool media_stream_put(MediaStream* s, const void* data, int len) {
    if (!s || !data || len < 0) return false;
    if (len == 0) return true;
    return SDL_QueueAudio(s->device, data, static_cast<Uint32>(len)) == 0;
}

// The queue plays whatever it holds; there is nothing held back to flush.
void media_stream_flush(MediaStream*) {}

void media_stream_clear(MediaStream* s) {
    if (s) SDL_ClearQueuedAudio(s->device);
}

int media_stream_queued(MediaStream* s) {
    if (!s) return 0;
    return static_cast<int>(std::min<Uint32>(SDL_GetQueuedAudioSize(s->device), INT_MAX));
}

int media_stream_available(MediaStream* s) { return media_stream_queued(s); }

void media_stream_free(MediaStream* s) {
    if (!s) return;
    SDL_CloseAudioDevice(s->device);
    delete s;
}

namespace {

uint32_t le32(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

enum class WavCheck { ok, not_wav, overrun };

// Copies the chunks SDL needs ("fmt ", "fact", the first "data") of a RIFF
// WAVE file into a clean file of their own. SDL reserves what a chunk claims
// before it reads, so every chunk must first be found to lie inside the data:
// a 300-byte file claiming 2 GB would cost 2 GB. SDL then sees nothing but
// chunks whose lengths are exactly what they hold.
WavCheck wav_clean_copy(const uint8_t* data, size_t size, std::vector<uint8_t>* out) {
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) {
        return WavCheck::not_wav;
    }
    if (le32(data + 4) > size - 8) return WavCheck::overrun;
    const uint8_t* chunk[3] = {};  // fmt, fact, data: the header of each
    constexpr const char* k_tags[3] = {"fmt ", "fact", "data"};
    size_t at = 12;
    while (size - at >= 8) {
        const uint32_t length = le32(data + at + 4);
        if (length > size - at - 8) return WavCheck::overrun;
        for (int i = 0; i < 3; ++i) {
            if (!chunk[i] && std::memcmp(data + at, k_tags[i], 4) == 0) chunk[i] = data + at;
        }
        at += 8 + size_t{length} + (length & 1);  // chunks are padded to even lengths
        if (at >= size) break;
    }
    if (!chunk[0] || !chunk[2]) return WavCheck::not_wav;
    // An odd "fmt " or "fact" would leave SDL to guess about its pad byte.
    if ((le32(chunk[0] + 4) & 1) || (chunk[1] && (le32(chunk[1] + 4) & 1))) return WavCheck::not_wav;
    out->assign(data, data + 12);
    for (const uint8_t* c : chunk) {
        if (c) out->insert(out->end(), c, c + 8 + le32(c + 4));
    }
    const uint32_t riff = static_cast<uint32_t>(out->size() - 8);
    for (int i = 0; i < 4; ++i) (*out)[4 + static_cast<size_t>(i)] = static_cast<uint8_t>(riff >> (8 * i));
    return WavCheck::ok;
}

}  // namespace

bool media_wav_decode(const uint8_t* data, size_t size, MediaAudioFormat* fmt,
                      std::vector<uint8_t>* samples, bool* overrun) {
    if (overrun) *overrun = false;
    if (!fmt || !samples || (!data && size > 0)) return false;
    std::vector<uint8_t> clean;
    switch (wav_clean_copy(data, size, &clean)) {
        case WavCheck::ok: break;
        case WavCheck::not_wav: SDL_SetError("not a WAV file"); return false;
        case WavCheck::overrun:
            SDL_SetError("a chunk runs past the end of the file");
            if (overrun) *overrun = true;
            return false;
    }
    if (clean.size() > static_cast<size_t>(INT_MAX)) {
        SDL_SetError("file too large");
        return false;
    }
    SDL_RWops* rw = SDL_RWFromConstMem(clean.data(), static_cast<int>(clean.size()));
    if (!rw) return false;
    SDL_AudioSpec spec;
    Uint8* buf = nullptr;
    Uint32 len = 0;
    if (!SDL_LoadWAV_RW(rw, 1, &spec, &buf, &len)) return false;
    fmt->format = spec.format;
    fmt->channels = spec.channels;
    fmt->rate = spec.freq;
    samples->assign(buf, buf + len);
    SDL_FreeWAV(buf);
    return true;
}

bool media_wav_load(const char* path, MediaAudioFormat* fmt, std::vector<uint8_t>* samples,
                    bool* refused) {
    if (refused) *refused = false;
    if (!path || !fmt || !samples) return false;
    std::vector<uint8_t> file;
    if (!media_load_file(path, &file, MEDIA_FILE_LIMIT, refused)) return false;
    bool overrun = false;
    if (media_wav_decode(file.data(), file.size(), fmt, samples, &overrun)) return true;
    if (overrun) {
        media_log("could not read %s: %s", path, media_error());
        if (refused) *refused = true;
    }
    return false;
}

size_t media_audio_u8_mono_length(const MediaAudioFormat& fmt, size_t bytes) {
    if (fmt.format == MEDIA_AUDIO_U8 && fmt.channels == 1 && fmt.rate == MEDIA_AUDIO_RATE) {
        return bytes;
    }
    const uint64_t frame = static_cast<uint64_t>(SDL_AUDIO_BITSIZE(fmt.format) / 8) *
                           static_cast<uint64_t>(std::max(fmt.channels, 0));
    if (frame == 0 || fmt.rate <= 0) return 0;
    const uint64_t frames = bytes / frame;
    const uint64_t rate = static_cast<uint64_t>(fmt.rate);
    // frames * 11025 stays far inside 64 bits for any buffer that fits in memory.
    return static_cast<size_t>((frames * MEDIA_AUDIO_RATE + rate - 1) / rate);
}

bool media_audio_to_u8_mono(const MediaAudioFormat& fmt, const std::vector<uint8_t>& in,
                            std::vector<uint8_t>* out) {
    if (!out) return false;
    if (fmt.format == MEDIA_AUDIO_U8 && fmt.channels == 1 && fmt.rate == MEDIA_AUDIO_RATE) {
        *out = in;
        return true;
    }
    if (fmt.channels <= 0 || fmt.channels > 255 || fmt.rate <= 0) {
        SDL_SetError("unsupported audio format");
        return false;
    }
    const size_t frame = static_cast<size_t>(SDL_AUDIO_BITSIZE(fmt.format) / 8) *
                         static_cast<size_t>(fmt.channels);
    if (frame == 0) {
        SDL_SetError("unsupported audio format");
        return false;
    }
    // Only whole frames are converted; a torn last frame is dropped.
    const size_t in_len = in.size() / frame * frame;
    SDL_AudioCVT cvt;
    const int built = SDL_BuildAudioCVT(&cvt, static_cast<SDL_AudioFormat>(fmt.format),
                                        static_cast<Uint8>(fmt.channels), fmt.rate, AUDIO_F32SYS,
                                        1, MEDIA_AUDIO_RATE);
    if (built < 0) return false;
    // A broken header (a rate of a few hertz, say) could ask for gigabytes.
    const size_t work_len = in_len * static_cast<size_t>(std::max(cvt.len_mult, 1));
    if (in_len > static_cast<size_t>(INT_MAX / std::max(cvt.len_mult, 1)) ||
        work_len > k_max_convert_bytes) {
        SDL_SetError("audio clip too long");
        return false;
    }
    std::vector<uint8_t> work(std::max<size_t>(work_len, 4));
    std::copy(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(in_len), work.begin());
    size_t float_len = in_len;
    if (built > 0 && in_len > 0) {
        cvt.buf = work.data();
        cvt.len = static_cast<int>(in_len);
        if (SDL_ConvertAudio(&cvt) != 0) return false;
        float_len = static_cast<size_t>(cvt.len_cvt);
    }
    const size_t count = float_len / sizeof(float);
    out->resize(count);
    for (size_t i = 0; i < count; ++i) {
        float f;
        std::memcpy(&f, work.data() + i * sizeof(float), sizeof f);
        const long q = std::lrintf(f * 128.0f) + 128;
        (*out)[i] = static_cast<uint8_t>(std::clamp(q, 0L, 255L));
    }
    return true;
}

// ---- files and folders ----------------------------------------------------
namespace {

// Says in media_error() why a file that is there was not read.
void refuse(const char* path, const char* why, std::string* refusal) {
    SDL_SetError("%s: %s", path, why);
    *refusal = why;
}

std::string limit_text(size_t limit) {
    char text[48];
    if (limit >= (size_t{1} << 20) && limit % (size_t{1} << 20) == 0) {
        std::snprintf(text, sizeof text, "larger than %zu MiB", limit >> 20);
    } else {
        std::snprintf(text, sizeof text, "larger than %zu bytes", limit);
    }
    return text;
}

// Only a name that leads nowhere is a plain absence; any other failure to
// reach a file (no permission, a loop of links, a name too long) means it may
// well be there and is refused.
bool absent(int why) { return why == ENOENT || why == ENOTDIR; }

// A refused file is logged once for the run, however often it is asked for;
// another file put at the same name is logged again.
bool first_refusal(const char* path, const std::string& why) {
    static std::vector<std::string> logged;
    struct stat st {};
    ::lstat(path, &st);
    char identity[96];
    std::snprintf(identity, sizeof identity, "\n%ju:%ju:%o:%jd.%ld", static_cast<uintmax_t>(st.st_dev),
                  static_cast<uintmax_t>(st.st_ino), static_cast<unsigned>(st.st_mode),
                  static_cast<intmax_t>(st.st_ctim.tv_sec), static_cast<long>(st.st_ctim.tv_nsec));
    const std::string key = std::string(path) + '\n' + why + identity;
    if (std::find(logged.begin(), logged.end(), key) != logged.end()) return false;
    logged.push_back(key);
    return true;
}

}  // namespace

bool media_read_file(const char* path, std::vector<uint8_t>* out, size_t limit,
                     std::string* refusal) {
    std::string why_refused;
    if (!refusal) refusal = &why_refused;
    refusal->clear();
    if (!path || !out) {
        SDL_SetError("no file given");
        return false;
    }
    // Looked at before opening, so a device or a pipe is never opened.
    struct stat st;
    if (::stat(path, &st) != 0) {
        const int why = errno;
        struct stat link;
        if (why == ENOENT && ::lstat(path, &link) == 0) {
            refuse(path, "a link to nothing", refusal);
        } else if (!absent(why)) {
            refuse(path, std::strerror(why), refusal);
        } else {
            // The caller's line names the path; the reason alone is enough here.
            SDL_SetError("%s", std::strerror(why));
        }
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        refuse(path, "not a regular file", refusal);
        return false;
    }
    if (static_cast<uint64_t>(st.st_size) > limit) {
        refuse(path, limit_text(limit).c_str(), refusal);
        return false;
    }
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int why = errno;
        if (absent(why)) {
            SDL_SetError("%s", std::strerror(why));
        } else {
            refuse(path, std::strerror(why), refusal);
        }
        return false;
    }
    // The name may have been pointed elsewhere since it was looked at.
    struct stat opened;
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(fd);
        refuse(path, "not a regular file", refusal);
        return false;
    }
    std::vector<uint8_t> data;
    data.reserve(static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(opened.st_size), limit)));
    uint8_t chunk[65536];
    bool failed = false, too_large = false;
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            refuse(path, std::strerror(errno), refusal);
            failed = true;
            break;
        }
        if (got == 0) break;
        // A file still growing is read no further than the limit.
        if (static_cast<size_t>(got) > limit - data.size()) {
            too_large = true;
            break;
        }
        data.insert(data.end(), chunk, chunk + got);
    }
    ::close(fd);
    if (too_large) refuse(path, limit_text(limit).c_str(), refusal);
    if (failed || too_large) return false;
    out->swap(data);
    return true;
}

bool media_load_file(const char* path, std::vector<uint8_t>* out, size_t limit, bool* refused) {
    if (refused) *refused = false;
    std::string refusal;
    if (media_read_file(path, out, limit, &refusal)) return true;
    if (refusal.empty()) return false;
    if (refused) *refused = true;
    if (first_refusal(path, refusal)) media_log("could not read %s: %s", path, refusal.c_str());
    return false;
}

namespace {

// After a rename, the folder's own record reaches the disk as well.
void sync_folder_of(const char* path) {
    const char* slash = std::strrchr(path, '/');
    const std::string folder =
        slash ? std::string(path, static_cast<size_t>(slash - path) + 1) : std::string(".");
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// The file replacing `path` gets the permission bits of the one there, and
// its owner where this process may give it (a save run by another user);
// a new file keeps mkstemp's 0600.
void keep_access_of(const char* path, int fd) {
    struct stat st;
    if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return;
    if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) {
        if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
            // Not allowed: the bits still say what others may do.
        }
    }
    ::fchmod(fd, st.st_mode & 0777);
}

bool write_all(int fd, const uint8_t* p, size_t size) {
    while (size > 0) {
        const ssize_t put = ::write(fd, p, size);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        p += put;
        size -= static_cast<size_t>(put);
    }
    return true;
}

}  // namespace

bool media_save_file(const char* path, const void* data, size_t size) {
    if (!path || !path[0] || (!data && size > 0)) {
        SDL_SetError("no file given");
        return false;
    }
    media_ignore_file_size_signal();
    // Only a regular file is replaced: a folder, a pipe or a device stays.
    struct stat st;
    if (::stat(path, &st) == 0 && !S_ISREG(st.st_mode)) {
        SDL_SetError("%s: not a regular file", path);
        return false;
    }
    std::string temp = std::string(path) + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        set_errno_error(temp.c_str());
        return false;
    }
    keep_access_of(path, fd);
    bool ok = write_all(fd, static_cast<const uint8_t*>(data), size);
    // Some file systems cannot sync; the data is still written.
    if (ok && ::fsync(fd) != 0 && errno != EINVAL && errno != ENOTSUP) ok = false;
    if (!ok) set_errno_error(temp.c_str());
    if (::close(fd) != 0 && ok) {
        set_errno_error(temp.c_str());
        ok = false;
    }
    if (ok && ::rename(temp.c_str(), path) != 0) {
        set_errno_error(path);
        ok = false;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    sync_folder_of(path);
#ifdef __EMSCRIPTEN__
    media_web_saved(path);
#endif
    return true;
}

void media_ignore_file_size_signal() {
    // Past a file-size limit a write then fails as on a full disk, instead
    // of ending the program with the work unsaved.
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    sigaction(SIGXFSZ, &action, nullptr);
}

#ifndef __EMSCRIPTEN__
int media_lock_file(const char* path) {
    if (!path || !path[0]) return -1;
    const std::string name = std::string(path) + ".lock";
    const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    // A save holds the lock for milliseconds; a copy stopped while holding
    // it must not stop this one for good.
    for (int waited = 0; waited < k_lock_wait_ms; waited += k_lock_poll_ms) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
        if (errno != EWOULDBLOCK && errno != EINTR) break;  // locks refused here
        SDL_Delay(k_lock_poll_ms);
    }
    ::close(fd);
    return -1;
}

void media_unlock_file(int lock) {
    if (lock < 0) return;
    ::flock(lock, LOCK_UN);
    ::close(lock);
}

void media_with_lock(const char* path, void (*body)(void* ctx, bool held), void* ctx) {
    if (!body) return;
    const int lock = media_lock_file(path);
    body(ctx, lock >= 0);
    media_unlock_file(lock);
}

void media_settle_locked(void*) {}
#endif  // in a browser: media_web.cpp

int media_remove_save_leftovers(const char* path) {
    if (!path || !path[0]) return 0;
    const char* slash = std::strrchr(path, '/');
    const std::string folder =
        slash ? std::string(path, static_cast<size_t>(slash - path) + 1) : std::string("./");
    const std::string name = std::string(slash ? slash + 1 : path) + ".";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return 0;
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        // mkstemp's six letters or digits after the name and a dot, nothing else.
        const char* leaf = entry->d_name;
        if (std::strncmp(leaf, name.c_str(), name.size()) != 0) continue;
        const char* tail = leaf + name.size();
        if (std::strlen(tail) != 6 ||
            !std::all_of(tail, tail + 6, [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; })) {
            continue;
        }
        const std::string full = folder + leaf;
        struct stat st;
        if (::lstat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (::unlink(full.c_str()) == 0) ++removed;
    }
    ::closedir(dir);
    return removed;
}

bool media_remove_file(const char* path) {
    if (!path || !path[0]) {
        SDL_SetError("no file given");
        return false;
    }
    if (::unlink(path) == 0 || errno == ENOENT) {
#ifdef __EMSCRIPTEN__
        media_web_saved(path);  // gone from the page's storage too
#endif
        return true;
    }
    set_errno_error(path);
    return false;
}

bool media_path_exists(const char* path) {
    struct stat st;
    return path && ::stat(path, &st) == 0;
}

std::string media_current_dir() {
    char buf[PATH_MAX];
    if (!::getcwd(buf, sizeof buf)) return std::string();
    std::string dir(buf);
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}

std::string media_base_dir() {
    char* base = SDL_GetBasePath();
    if (!base) return std::string();
    std::string dir(base);
    SDL_free(base);
    return dir;
}

std::string media_pref_dir(const char* org, const char* app) {
    char* pref = SDL_GetPrefPath(org, app);
    if (!pref) return std::string();
    std::string dir(pref);
    SDL_free(pref);
    return dir;
}

// ---- the main loop ----------------------------------------------------------
void media_wait_due(uint32_t (*due)(void* ctx), void* ctx, bool (*wait)(uint32_t timeout_ms)) {
    if (!due || !wait) return;
    uint32_t left = due(ctx);
    // A wait that ran out ends at the step it waited for: asking again takes
    // that step here, so the frame after it draws it once (not once now and
    // once more when the next pass finds it due).
    while (left > 0 && !wait(left)) left = due(ctx);
}

#ifndef __EMSCRIPTEN__
void media_run_loop(const MediaLoop& loop) {
    if (!loop.frame) return;
    bool more = true;
    while (more) {
        if (loop.due) {
            const bool sleep_through = loop.input_at_step && loop.input_at_step(loop.ctx);
            media_wait_due(loop.due, loop.ctx, sleep_through ? media_sleep_through : media_wait_event);
        }
        more = loop.frame(loop.ctx);
    }
    if (loop.finish) loop.finish(loop.ctx);
}

bool media_loop_paced() { return false; }
#endif  // in a browser: media_web.cpp

// ---- clock -----------------------------------------------------------------
uint64_t media_ticks_ms() { return SDL_GetTicks64(); }
void media_delay_ms(uint32_t ms) { SDL_Delay(ms); }
