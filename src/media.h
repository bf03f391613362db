// The platform layer: window, renderer, textures, input, audio stream, files,
// clock and log. This is the only interface onto the platform; nothing else in
// the program includes the platform's headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Hot loops built twice, for AVX2 and for the baseline, where the platform
// picks one at run time; the browser's WebAssembly has a single build.
#ifdef __EMSCRIPTEN__
#define MEDIA_VECTOR_CLONES
#else
#define MEDIA_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#endif

struct MediaWindow;
struct MediaRenderer;
struct MediaTexture;
struct MediaStream;

// ---- start and shut-down -------------------------------------------------
bool media_init_video();            // true on success
// Starts the audio subsystem; true on success. Without a sound card (no
// /dev/snd) and no driver named by SDL_AUDIODRIVER, only the sound servers
// are tried, so the sound library prints nothing; the error then says that
// sound is off.
bool media_init_audio();
// The rule behind it: the audio drivers to try when `asked` (SDL_AUDIODRIVER)
// is empty or null; null lets the platform try all of its own.
const char* media_audio_drivers(const char* asked, bool sound_card);
void media_quit();                  // shuts everything down
const char* media_error();          // the platform's text for the last failure
void media_log(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// ---- window --------------------------------------------------------------
// The usable area of the first display (the desktop without its panels and
// docks) in screen pixels; false when the platform cannot tell.
bool media_usable_area(int* w, int* h);
// A resizable window, centred; text input is off until media_text_input_start.
MediaWindow* media_window_new(const char* title, int w, int h);
void media_window_free(MediaWindow* win);
// The window's size in screen pixels.
void media_window_size(MediaWindow* win, int* w, int* h);
bool media_window_fullscreen(MediaWindow* win);            // is it full screen now
// Desktop-sized full screen, or back to the window as it was. Where no window
// manager would carry the request out (a bare X display, a kiosk), the
// window itself is laid over the whole display and later put back.
void media_window_set_fullscreen(MediaWindow* win, bool on);
// How full screen is made: by the platform's full-screen request, or by
// moving and sizing the window over the display. `video_driver` is the
// platform's driver name, `window_manager` whether one runs.
enum MediaFullscreenWay : int { MEDIA_FULLSCREEN_ASK = 0, MEDIA_FULLSCREEN_COVER = 1 };
MediaFullscreenWay media_fullscreen_way(const char* video_driver, bool window_manager);
void media_text_input_start(MediaWindow* win);
void media_text_input_stop(MediaWindow* win);

// ---- renderer ------------------------------------------------------------
// Picks the renderer and logs the choice once: the software renderer with
// shared-memory presents where OpenGL is missing or runs in software, the
// accelerated one with a GPU; the user's SDL_RENDER_DRIVER always wins.
MediaRenderer* media_renderer_new(MediaWindow* win);
struct MediaRendererChoice {
    bool software;        // ask for the software renderer
    const char* reason;   // for the log line
};
// The rule behind media_renderer_new: `forced` is SDL_RENDER_DRIVER, `gl_renderer`
// OpenGL's GL_RENDERER (empty without OpenGL).
MediaRendererChoice media_pick_renderer(const char* forced, bool gpu_device,
                                        const std::string& gl_renderer);
void media_renderer_free(MediaRenderer* ren);
bool media_set_logical_size(MediaRenderer* ren, int w, int h); // letterboxed
void media_show_pointer(bool shown);
// The pointer's look: a pointing hand (over something to click) or the arrow.
void media_pointer_hand(bool hand);
// True when the frame leaves bars of the window uncovered (its output and
// its logical size differ in shape), so that the window must be cleared.
bool media_letterboxed(MediaRenderer* ren);
// The rule: where a whole step fits, the frame covers only an output of
// exactly a whole multiple of its size; a smaller output of its shape is
// covered by the frame scaled evenly down; an unknown size leaves bars.
bool media_leaves_bars(int out_w, int out_h, int logical_w, int logical_h);
// The whole number the frame is scaled by in an output of out_w x out_h: the
// largest that fits both ways, so every frame pixel becomes the same square
// of screen pixels (bars fill the rest); 0 when not even one step fits, and
// the frame is then scaled evenly down.
int media_whole_scale(int out_w, int out_h, int logical_w, int logical_h);
bool media_set_vsync(MediaRenderer* ren, int interval);
void media_draw_color(MediaRenderer* ren, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
void media_clear(MediaRenderer* ren);
void media_fill_rect(MediaRenderer* ren, float x, float y, float w, float h);
void media_outline_rect(MediaRenderer* ren, float x, float y, float w, float h);
void media_line(MediaRenderer* ren, float x1, float y1, float x2, float y2);
void media_present(MediaRenderer* ren);

// ---- presenting by rectangles ------------------------------------------------
// A rectangle of the logical frame.
struct MediaRect {
    int x = 0, y = 0, w = 0, h = 0;
};
// True when the renderer draws into the window's own surface, which keeps its
// picture between frames, at a whole scale: a frame may then be drawn again
// only where it changed and presented by those rectangles. False with an
// accelerated renderer (whose back buffer keeps nothing) or in a browser.
bool media_present_by_rects(MediaRenderer* ren);
// Limits drawing to the rectangle (null: the whole target again).
void media_clip(MediaRenderer* ren, const MediaRect* rect);
// True while drawing is limited by media_clip to a rectangle lying wholly
// inside (x, y, w, h): what is drawn opaquely over all of that hides whatever
// would be drawn under it.
bool media_clip_inside(MediaRenderer* ren, int x, int y, int w, int h);
// True while drawing is limited by media_clip to a rectangle that (x, y, w, h)
// lies wholly outside: nothing drawn there would show.
bool media_clip_misses(MediaRenderer* ren, int x, int y, int w, int h);
// Hands only these rectangles of the drawn frame to the window (a whole
// present where that cannot be done).
void media_present_rects(MediaRenderer* ren, const MediaRect* rects, int count);
// True once after the window may have lost or moved what it shows (shown,
// uncovered, resized, its renderer reset; also before the first frame).
bool media_take_window_changed();
// Reads the whole letterboxed picture as R, G, B, A bytes, rows top to bottom,
// stride 4 * w. Call before presenting.
bool media_read_pixels(MediaRenderer* ren, std::vector<uint8_t>* rgba, int* w, int* h);
// The built-in 8 x 8 text, drawn in the current draw colour.
void media_debug_text(MediaRenderer* ren, float x, float y, const char* s);
void media_debug_text_close();       // frees what the built-in text keeps

// ---- textures: static, 32-bit R, G, B, A bytes, nearest-pixel scaling -----
MediaTexture* media_texture_new(MediaRenderer* ren, int w, int h);
// An opaque texture in the window's pixel format, drawn without blending:
// the cheapest to copy. Uploads take R, G, B, A bytes all the same.
MediaTexture* media_texture_new_opaque(MediaRenderer* ren, int w, int h);
// An opaque texture as media_texture_new_opaque gives, that can also be drawn
// into (media_target); null where the renderer cannot draw into textures.
MediaTexture* media_texture_new_target(MediaRenderer* ren, int w, int h);
// Draws into the texture from now on, at its own size; null: into the window
// again, as before. False when that cannot be done.
bool media_target(MediaRenderer* ren, MediaTexture* tex);
// Uploads R, G, B, A rows into the rectangle (x, y, w, h) of the texture.
bool media_texture_update_rect(MediaTexture* tex, int x, int y, int w, int h, const void* rgba,
                               int pitch);
void media_texture_free(MediaTexture* tex);

// Owns a texture and frees it with media_texture_free.
struct TextureFree {
    void operator()(MediaTexture* tex) const { media_texture_free(tex); }
};
using TexturePtr = std::unique_ptr<MediaTexture, TextureFree>;
bool media_texture_update(MediaTexture* tex, const void* rgba, int pitch);
void media_texture_blend(MediaTexture* tex, bool alpha_blend);
void media_texture_color(MediaTexture* tex, uint8_t r, uint8_t g, uint8_t b);
void media_texture_draw(MediaRenderer* ren, MediaTexture* tex, float x, float y, float w, float h);
// Draws the part `part` of the texture at its own size with its top-left
// corner at (x, y).
void media_texture_draw_part(MediaRenderer* ren, MediaTexture* tex, const MediaRect& part, float x,
                             float y);

// ---- input ---------------------------------------------------------------
enum MediaEventType : int {
    MEDIA_EVENT_NONE = 0,
    MEDIA_EVENT_QUIT,     // the window was closed
    MEDIA_EVENT_KEY,      // a key press (releases are not reported)
    MEDIA_EVENT_TEXT,     // text input, UTF-8 in `text`
    MEDIA_EVENT_MOTION,   // pointer moved to (x, y)
    MEDIA_EVENT_PRESS,    // left button pressed at (x, y)
    MEDIA_EVENT_RELEASE,  // left button released at (x, y)
    MEDIA_EVENT_TERMINATE,  // SIGTERM or SIGINT: end at once
};

struct MediaEvent {
    MediaEventType type = MEDIA_EVENT_NONE;
    int32_t key = 0;      // MEDIA_KEY_... or the character code
    uint32_t mods = 0;    // MEDIA_MOD_... bits
    bool repeat = false;  // the press is an auto-repeat
    float x = 0, y = 0;   // in 640 x 480 frame coordinates (may lie outside)
    char text[32] = {};
};

// From now on SIGTERM and SIGINT arrive as MEDIA_EVENT_TERMINATE.
void media_catch_terminate();
// Waits until an event is pending or `timeout_ms` has passed; true when one is.
bool media_wait_event(uint32_t timeout_ms);
// Sleeps `timeout_ms` whatever input comes meanwhile (a request to end cuts
// it short): a pointer sending a hundred moves a second then wakes the
// program once a step, not a hundred times. What came is read on the next
// pass. False when it slept the whole time, as media_wait_event.
bool media_sleep_through(uint32_t timeout_ms);
// Next pending event, coordinates already in the logical frame; false when none.
bool media_poll_event(MediaEvent* ev);
// True when media_poll_event has taken any event since the last call, also one
// it skipped (a window uncovered or resized): the picture must then be drawn
// again even if nothing in it changed.
bool media_take_events_seen();

enum : uint32_t { MEDIA_BUTTON_LEFT = 1, MEDIA_BUTTON_RIGHT = 2 };
// The buttons held now: the mouse's, a gamepad's A and B, a finger down, and
// Return while a game is steered.
uint32_t media_buttons();

// ---- the virtual pointer ---------------------------------------------------
// One pointer, in frame coordinates, that every device moves: the mouse, a
// finger on a touch screen, the gamepads (left stick and d-pad; A is the left
// button, B the right one, Start sends Ctrl+P, Back sends Esc) and, while a
// game is steered, the keyboard's arrows (Return and keypad Enter are then
// the left button). The program receives it as the ordinary motion, press
// and release events.
//
// Steered (a game in play with nothing over its field): the real pointer is
// kept in the window and the virtual one is held to the rectangle (x0, y0)
// .. (x1, y1), ends included. With `by_movement` the mouse moves it by its
// own movement (relative motion where the platform gives it), otherwise it
// stands under the mouse, inside the rectangle. Called again with another
// rectangle, it brings the pointer inside, with a motion event.
void media_pointer_steer(MediaWindow* win, bool by_movement, float x0, float y0, float x1,
                         float y1);
// Free (every box, the pause, the other screens): the real pointer goes
// where it likes and is put where the virtual one is; a gamepad's d-pad
// sends the arrow keys, so screens and boxes can jump between their buttons.
void media_pointer_free(MediaWindow* win);
bool media_pointer_steered();
// Puts the pointer at (x, y), the system pointer with it; a motion event follows.
void media_pointer_place(float x, float y);
void media_pointer_where(float* x, float* y);
// Moves the pointer as the pushes held now ask (arrows, sticks, d-pads), for
// the time since the last call, `now_ms` on the program's clock. Once a frame,
// before taking the frame's events.
void media_pointer_tick(uint64_t now_ms);
// True while a push is held that moves the pointer.
bool media_pointer_pushed();
// Pixels a second of a push held for `held_ms`, at full tilt: slow at first
// for aiming, then quicker.
float media_pointer_speed(uint64_t held_ms);
// How far (0 .. 1, signed) a stick's axis reading pushes, past the dead zone.
float media_pointer_tilt(int32_t axis_value);

enum : uint32_t { MEDIA_MOD_SHIFT = 1, MEDIA_MOD_CTRL = 2, MEDIA_MOD_ALT = 4, MEDIA_MOD_GUI = 8 };

// Key codes: printable keys are their lower-case character.
enum : int32_t {
    MEDIA_KEY_BACKSPACE = 0x08,
    MEDIA_KEY_TAB = 0x09,
    MEDIA_KEY_RETURN = 0x0D,
    MEDIA_KEY_ESCAPE = 0x1B,
    MEDIA_KEY_SPACE = 0x20,
    MEDIA_KEY_DELETE = 0x7F,
    MEDIA_KEY_CAPSLOCK = 0x40000039,   // first of the range Caps Lock .. F24
    MEDIA_KEY_F1 = 0x4000003A,
    MEDIA_KEY_F11 = 0x40000044,
    MEDIA_KEY_F12 = 0x40000045,
    MEDIA_KEY_RIGHT = 0x4000004F,
    MEDIA_KEY_LEFT = 0x40000050,
    MEDIA_KEY_DOWN = 0x40000051,
    MEDIA_KEY_UP = 0x40000052,
    MEDIA_KEY_KP_ENTER = 0x40000058,
    MEDIA_KEY_F24 = 0x40000073,        // last of the range
    MEDIA_KEY_MENU = 0x40000076,
    MEDIA_KEY_LCTRL = 0x400000E0,
    MEDIA_KEY_LSHIFT = 0x400000E1,
    MEDIA_KEY_LALT = 0x400000E2,
    MEDIA_KEY_LGUI = 0x400000E3,
    MEDIA_KEY_RCTRL = 0x400000E4,
    MEDIA_KEY_RSHIFT = 0x400000E5,
    MEDIA_KEY_RALT = 0x400000E6,
    MEDIA_KEY_RGUI = 0x400000E7,
};

// ---- audio: one playback stream of unsigned 8-bit mono at 11025 Hz -------
constexpr int MEDIA_AUDIO_RATE = 11025;
// Opens the default playback device, paused; null on failure (see media_error).
MediaStream* media_stream_open();
bool media_stream_resume(MediaStream* s);
bool media_stream_put(MediaStream* s, const void* data, int len);
void media_stream_flush(MediaStream* s);
void media_stream_clear(MediaStream* s);
int media_stream_queued(MediaStream* s);     // bytes not yet taken by the device
int media_stream_available(MediaStream* s);  // bytes still to be played from the queue
void media_stream_free(MediaStream* s);

// The sample format of a loaded WAV file.
struct MediaAudioFormat {
    int format = 0;     // MEDIA_AUDIO_U8, MEDIA_AUDIO_S16, ... (platform codes)
    int channels = 0;
    int rate = 0;
};
enum : int { MEDIA_AUDIO_U8 = 0x0008 };  // unsigned 8-bit samples

// Reads a WAV file held in memory: its format and its raw sample bytes. Before
// the platform sees the data, every chunk must fit inside it; *overrun, when
// given, tells a chunk that claims more bytes than there are.
bool media_wav_decode(const uint8_t* data, size_t size, MediaAudioFormat* fmt,
                      std::vector<uint8_t>* samples, bool* overrun = nullptr);
// Loads a WAV file as media_load_file reads a resource, then decodes it. A
// file refused by media_load_file or with a chunk running past its end logs
// one line "could not read <path>: <why>" and sets *refused when given.
bool media_wav_load(const char* path, MediaAudioFormat* fmt, std::vector<uint8_t>* samples,
                    bool* refused = nullptr);
// The length media_audio_to_u8_mono gives for `bytes` of samples in `fmt`, to
// within a sample or so of resampling; 0 for a format it cannot convert.
size_t media_audio_u8_mono_length(const MediaAudioFormat& fmt, size_t bytes);
// Converts samples of any format to unsigned 8-bit mono at 11025 Hz, rounding
// as clamp(lrint(f * 128) + 128, 0, 255).
bool media_audio_to_u8_mono(const MediaAudioFormat& fmt, const std::vector<uint8_t>& in,
                            std::vector<uint8_t>* out);

// ---- files and folders ----------------------------------------------------
// The most a resource file may hold.
constexpr size_t MEDIA_FILE_LIMIT = size_t{64} << 20;
// Reads a whole regular file of at most `limit` bytes into *out (untouched on
// failure; media_error says why). A file that is there but is refused (a
// device, a pipe, a folder, a link to nothing, larger than the limit) is never
// read and logs one line "could not read <path>: <why>"; *refused, when
// given, tells such a refusal from a plain absence.
bool media_load_file(const char* path, std::vector<uint8_t>* out, size_t limit = MEDIA_FILE_LIMIT,
                     bool* refused = nullptr);
// As media_load_file, but logs nothing: *refusal (when given) gets the reason
// a file that is there was refused, and stays empty for a plain absence.
bool media_read_file(const char* path, std::vector<uint8_t>* out, size_t limit,
                     std::string* refusal);
// Writes `size` bytes to a fresh file "<path>.XXXXXX" beside `path`, syncs it,
// renames it over `path` and syncs the folder, so a failed or interrupted save
// never touches the file already there; anything but a regular file at `path`
// (a folder, a pipe, a device) is left alone and fails the save. The new file keeps the old one's
// permission bits (0600 when there was none). False on failure (see
// media_error), with the temporary file removed; a file-size limit fails it
// too, never ending the program.
bool media_save_file(const char* path, const void* data, size_t size);
// From now on a write past the file-size limit fails instead of raising SIGXFSZ.
void media_ignore_file_size_signal();
// Takes the advisory lock that copies of the program share on `path`: flock on
// "<path>.lock" (made if needed), waiting up to two seconds for another copy
// to let go. Returns the handle for media_unlock_file, or -1 without a lock
// (a file system that refuses locks, a folder that cannot be written, a copy
// that keeps it): the caller then goes on unlocked.
int media_lock_file(const char* path);
void media_unlock_file(int lock);
// Runs `body(ctx, held)` under that lock (`held` false when it could not be
// had). On the desktop at once. In a browser page once the page's storage
// lock is granted, which no other tab of the page holds meanwhile: the stored
// folder is read again first and written back after, so the body sees every
// other tab's saves and none comes between. Until then `ctx` must live (or be
// settled); the same body and ctx waiting already are not asked for twice.
void media_with_lock(const char* path, void (*body)(void* ctx, bool held), void* ctx);
// Runs at once, unlocked, what still waits for the lock with `ctx`.
void media_settle_locked(void* ctx);
// Removes what interrupted saves of `path` left behind: the regular files of
// its folder named "<name>.XXXXXX" as media_save_file names its temporary
// files (six letters or digits). Nothing else is touched. Returns how many.
int media_remove_save_leftovers(const char* path);
// Removes a file; true when it is gone, also when there was none.
bool media_remove_file(const char* path);
bool media_path_exists(const char* path);
std::string media_current_dir();   // ends with '/'; empty on failure
std::string media_base_dir();      // the program's folder, ends with '/'; empty on failure
// The per-user preference folder, created if needed, ending with '/'; empty when none.
std::string media_pref_dir(const char* org, const char* app);

// ---- the main loop ----------------------------------------------------------
// The program's loop, run by the platform. A pass is `frame`, started once
// `due` (the milliseconds still to wait, 0 for none) has run out or an event
// has come; `frame` returns false after the last pass, and `finish` then runs
// once. On the desktop the loop sleeps between passes and media_run_loop
// returns after `finish`; in a browser each pass comes from the browser's
// frame callback, which does nothing while no pass is due, and media_run_loop
// does not return.
struct MediaLoop {
    bool (*frame)(void* ctx) = nullptr;
    uint32_t (*due)(void* ctx) = nullptr;
    void (*finish)(void* ctx) = nullptr;
    void* ctx = nullptr;
    // True while the screen reads its input only at the step `due` waits for:
    // the wait then sleeps through what comes meanwhile (media_sleep_through).
    bool (*input_at_step)(void* ctx) = nullptr;
};
void media_run_loop(const MediaLoop& loop);
// The desktop loop's sleep before a pass: waits (with `wait`, true when an
// event came) for as long as `due` says, asking again after a wait that ran
// out, so that the step waited for is due when the pass starts.
void media_wait_due(uint32_t (*due)(void* ctx), void* ctx,
                    bool (*wait)(uint32_t timeout_ms) = media_wait_event);
// True where the platform itself starts one pass per display refresh (a
// browser): the loop then never waits out a frame of its own.
bool media_loop_paced();

// ---- clock -----------------------------------------------------------------
uint64_t media_ticks_ms();         // milliseconds since start
void media_delay_ms(uint32_t ms);
