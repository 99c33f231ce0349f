// Key, click, button and timer events, the callbacks they run, and the loop.
#include <algorithm>

#include "core/text.hpp"
#include "gui/gui.hpp"
#include "interp/interpreter.hpp"
#include "runtime/state.hpp"
#include "runtime/terminal.hpp"

namespace {

// Windows virtual-key codes with a name of their own.
constexpr unsigned VK_RETURN = 13, VK_ESCAPE = 27, VK_SPACE = 32, VK_LEFT = 37;

// Ordered by virtual-key code, since qz_key_name indexes it with vk - VK_LEFT: code 39 gives index
// 2, "Right".
const char* const ARROW_NAMES[] = {"Left", "Up", "Right", "Down"};

}  // namespace

// Letters come out in lower case whatever the Shift state, because only the key code is seen: 65
// gives "a". A code without a name keeps its number, so 112 gives "Key_112".
std::string qz_key_name(unsigned vk) {
    if (vk == VK_RETURN) return "Return";
    if (vk == VK_ESCAPE) return "Escape";
    if (vk == VK_SPACE) return "space";
    if (vk >= VK_LEFT && vk < VK_LEFT + 4) return ARROW_NAMES[vk - VK_LEFT];
    if (vk >= 'A' && vk <= 'Z') return std::string(1, static_cast<char>(vk - 'A' + 'a'));
    if (vk >= '0' && vk <= '9') return std::string(1, static_cast<char>(vk));
    return qz_format("Key_%u", vk);
}

void qz_invoke_gui_cb(const std::optional<qz_value>& callback, const qz_value* args, size_t argc) {
    qz_interpreter* interp = g_gui.interp;
    // Events are only dispatched while an interpreter runs gui_start or wait. One
    // that is not the running interpreter may have been freed (the shell's :reset).
    if (!callback || !interp || interp != qz_state_global().current_interp) return;
    // Held by this frame: the callback may replace its own handler or close the window.
    qz_value fn = *callback;
    // The error stays local: it is printed and dropped, so a failing callback does not end the
    // event loop.
    qz_error err;
    qz_interpreter_call_function(interp, fn, args, argc, interp->globals.get(), err);
    if (err.failed()) qz_write_terminal(qz_error_as_string(err), true);
}

qz_value qz_gui_after(double ms, const qz_value& callback, qz_error& err) {
    if (!g_gui.win) {
        qz_runtime_error(err, "after() requires an open gui_window");
        return {};
    }
    qz_timer* slot =
        std::find_if(std::begin(g_gui.timers), std::end(g_gui.timers), [](const qz_timer& t) { return !t.active; });
    if (slot == std::end(g_gui.timers)) {
        qz_runtime_error(err, "Too many active timers");
        return {};
    }
    // The id comes from a running counter, not from the slot's position, so a reused slot does not
    // answer to its previous timer's id.
    slot->id = g_gui.next_timer_id++;
    slot->callback = callback;
    slot->active = true;
    // A negative delay becomes 0.
    qz_backend_start_timer(slot->id, std::max(0, qz_saturate_int32(ms)));
    return qz_make_number(static_cast<double>(slot->id));
}

bool qz_gui_run(qz_interpreter* interp, qz_error& err) {
    if (!g_gui.win) {
        qz_runtime_error(err, "gui_start() called before gui_window()");
        return false;
    }
    // Must be set before the loop starts, as qz_invoke_gui_cb drops events while this is not the
    // running interpreter.
    g_gui.interp = interp;
    qz_backend_focus_window();
    // Clears only the portable flag. A quit request still pending in the backend makes the loop
    // below return at once.
    g_gui.quit_pending = false;
    qz_backend_run_loop();
    g_gui.quit_pending = false;
    // Handlers last for one run; active timers are not cleared here.
    g_gui.on_key.reset();
    g_gui.on_key_up.reset();
    g_gui.on_click.reset();
    return true;
}

void qz_gui_pump_events() {
    // Once a quit has been seen, nothing more is dispatched until the flag is cleared, as
    // qz_gui_run does.
    if (g_gui.quit_pending) return;
    if (qz_backend_pump()) g_gui.quit_pending = true;
}

// ---- called by the backend -----------------------------------------------------------

void qz_gui_key_down(unsigned vk) {
    if (!g_gui.on_key) return;
    qz_value name = qz_make_text(qz_key_name(vk));
    qz_invoke_gui_cb(g_gui.on_key, &name, 1);
}

void qz_gui_key_up(unsigned vk) {
    if (!g_gui.on_key_up) return;
    qz_value name = qz_make_text(qz_key_name(vk));
    qz_invoke_gui_cb(g_gui.on_key_up, &name, 1);
}

void qz_gui_canvas_click(int x, int y) {
    // Comes before the handler check, so a click takes the focus back from an input even without a
    // click handler.
    qz_backend_focus_window();
    if (!g_gui.on_click) return;
    qz_value where[2] = {qz_make_number(x), qz_make_number(y)};
    qz_invoke_gui_cb(g_gui.on_click, where, 2);
}

void qz_gui_timer(uint64_t id) {
    for (qz_timer& timer : g_gui.timers) {
        if (!timer.active || timer.id != id) continue;
        qz_backend_kill_timer(id);
        // The slot is freed before the callback runs, so a callback that calls after() can take
        // this same slot.
        timer.active = false;
        std::optional<qz_value> callback = std::move(timer.callback);
        // A moved-from optional still holds a value; reset empties it.
        timer.callback.reset();
        qz_invoke_gui_cb(callback, nullptr, 0);
        return;
    }
}
