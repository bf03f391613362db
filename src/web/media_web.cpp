// The media layer in a browser page: the main loop on the browser's frame
// callback, full screen and the on-screen keyboard through the page, saves
// made under the page's storage lock and written through to the browser's
// storage, and the C library's random numbers dealt as on the desktop. The
// page's own script (web/) does the browser's half of each.
#include <SDL.h>
#include <emscripten.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gnu_rand.h"
#include "media.h"
#include "web/media_web.h"

// ---- the main loop -----------------------------------------------------------
namespace {

MediaLoop web_loop;
bool loop_over = false;

// Once per browser frame. While no pass is due and no event waits, nothing
// is done at all: an idle screen costs the page next to nothing.
void browser_frame() {
    if (loop_over) return;
    if (web_loop.due) {
        SDL_PumpEvents();
        if (web_loop.due(web_loop.ctx) > 0 && !SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return;
    }
    // Counted for the page, which can tell an idle screen by it.
    EM_ASM({ Module.loopPasses = (Module.loopPasses || 0) + 1; });
    if (web_loop.frame(web_loop.ctx)) return;
    loop_over = true;
    emscripten_cancel_main_loop();
    if (web_loop.finish) web_loop.finish(web_loop.ctx);
    EM_ASM({
        if (Module.onLoopEnd) Module.onLoopEnd();
    });
}

}  // namespace

void media_run_loop(const MediaLoop& loop) {
    if (!loop.frame) return;
    web_loop = loop;
    emscripten_set_main_loop(browser_frame, 0, 1);
}

bool media_loop_paced() { return true; }

// ---- window ------------------------------------------------------------------
// Full screen is the page's: its frame with the canvas fills the screen.
bool media_window_fullscreen(MediaWindow* win) {
    return win && EM_ASM_INT({ return document.fullscreenElement ? 1 : 0; }) != 0;
}

void media_window_set_fullscreen(MediaWindow* win, bool on) {
    if (!win) return;
    EM_ASM(
        {
            if (Module.setFullscreen) Module.setFullscreen($0 != 0);
        },
        on ? 1 : 0);
}

// Text input also brings up the page's on-screen keyboard where the device
// has no keys.
void media_text_input_start(MediaWindow* win) {
    if (!win) return;
    SDL_StartTextInput();
    EM_ASM({
        if (Module.textInput) Module.textInput(true);
    });
}

void media_text_input_stop(MediaWindow* win) {
    if (!win) return;
    SDL_StopTextInput();
    EM_ASM({
        if (Module.textInput) Module.textInput(false);
    });
}

// What the on-screen keyboard types: text, and Backspace or Return.
extern "C" EMSCRIPTEN_KEEPALIVE void media_web_text(const char* utf8) {
    if (!utf8 || !SDL_IsTextInputActive()) return;
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    SDL_strlcpy(e.text.text, utf8, sizeof e.text.text);
    SDL_PushEvent(&e);
}

extern "C" EMSCRIPTEN_KEEPALIVE void media_web_key(int return_key) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = return_key ? SDLK_RETURN : SDLK_BACKSPACE;
    e.key.keysym.scancode = return_key ? SDL_SCANCODE_RETURN : SDL_SCANCODE_BACKSPACE;
    SDL_PushEvent(&e);
}

// ---- files -------------------------------------------------------------------
namespace {

struct LockedWork {
    void (*body)(void* ctx, bool held);
    void* ctx;
    std::string folder;  // the folder of the locked file
};
std::vector<LockedWork> locked_waiting;  // in the order asked
bool in_locked = false;                  // a body runs under the page's lock

void make_folders(const std::string& folder) {
    for (size_t at = 1; at <= folder.size(); ++at) {
        if (at == folder.size() || folder[at] == '/') ::mkdir(folder.substr(0, at).c_str(), 0700);
    }
}

// Whether the page can lock its storage across tabs (web/pre.js).
bool page_locks() {
    return EM_ASM_INT({ return Module.storeLock ? 1 : 0; }) != 0;
}

}  // namespace

void media_web_saved(const char* path) {
    // Under the lock the page writes the folder through when the body is done.
    EM_ASM(
        {
            if (Module.storeSaved) Module.storeSaved(UTF8ToString($0), $1 != 0);
        },
        path, in_locked ? 1 : 0);
}

// A page's files are its own: no other copy of the program shares them
// directly, so this lock is there at once. Other tabs' saves are kept apart
// by the page's storage lock (media_with_lock).
int media_lock_file(const char* path) { return path && path[0] ? 0 : -1; }
void media_unlock_file(int) {}

// The body waits for the page's storage lock; the page calls
// media_web_run_locked when it holds it and has read the stored folder.
void media_with_lock(const char* path, void (*body)(void* ctx, bool held), void* ctx) {
    if (!body) return;
    if (in_locked || !page_locks()) {
        // A browser without the lock: at once, as in a single tab.
        body(ctx, path && path[0]);
        return;
    }
    const bool again = !locked_waiting.empty() && locked_waiting.back().body == body &&
                       locked_waiting.back().ctx == ctx;
    const std::string file = path ? path : "";
    const size_t slash = file.find_last_of('/');
    if (!again) locked_waiting.push_back({body, ctx, slash == std::string::npos ? "" : file.substr(0, slash)});
    EM_ASM({ Module.storeLock(); });
}

void media_settle_locked(void* ctx) {
    std::vector<LockedWork> now;
    for (auto it = locked_waiting.begin(); it != locked_waiting.end();) {
        if (it->ctx == ctx) {
            now.push_back(*it);
            it = locked_waiting.erase(it);
        } else {
            ++it;
        }
    }
    for (const LockedWork& work : now) work.body(work.ctx, false);
}

// Called by the page holding its storage lock, the folder just read: runs
// what waited, in order. Returns how many ran.
extern "C" EMSCRIPTEN_KEEPALIVE int media_web_run_locked() {
    std::vector<LockedWork> now;
    now.swap(locked_waiting);
    in_locked = true;
    for (const LockedWork& work : now) {
        // Reading the stored folder removes a folder made since that was
        // never stored (the preference folder before the first save).
        make_folders(work.folder);
        work.body(work.ctx, true);
    }
    in_locked = false;
    return static_cast<int>(now.size());
}

// ---- the C library's random numbers ----------------------------------------------
// The games seed rand with the wall clock; the desktop's C library and this
// one deal differently from a seed, so here rand deals as the desktop's does.
namespace {
GnuRand rand_state;
}

extern "C" void srand(unsigned seed) { rand_state.reseed(seed); }
extern "C" int rand(void) { return rand_state.next(); }
