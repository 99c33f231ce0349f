// Labels, inputs and buttons: the widget table and the automatic layout.
#include "gui/gui.hpp"

namespace {

struct control_style {
    int w, h;  // default size
    int step;  // how far an automatically placed control moves the next one down
};

control_style style_of(qz_control_kind kind) {
    switch (kind) {
        case qz_control_kind::label: return {220, 24, 30};
        case qz_control_kind::input: return {200, 26, 32};
        case qz_control_kind::button: return {140, 30, 36};
    }
    return {220, 24, 30};
}

int coordinate(const qz_value* v, int fallback) { return v && v->is_number() ? qz_saturate_int32(v->num()) : fallback; }

}  // namespace

qz_value qz_gui_add_control(qz_control_kind kind, const std::string& text, const qz_control_place& place,
                            const qz_value* callback, qz_error& err) {
    control_style style = style_of(kind);
    int x = QZ_WIDGET_X;
    int y = g_gui.next_widget_y;
    bool advances = !place.explicit_xy;
    if (place.explicit_xy) {
        x = coordinate(place.x, x);
        y = coordinate(place.y, y);
    }
    int w = coordinate(place.w, style.w);
    int h = coordinate(place.h, style.h);

    if (!g_gui.win) {
        qz_runtime_error(err, "Create gui_window() before adding widgets");
        return {};
    }
    if (g_gui.widgets.size() >= QZ_MAX_WIDGETS) {
        qz_runtime_error(err, "Widget limit reached");
        return {};
    }
    int64_t id = g_gui.next_ctrl_id++;
    qz_native handle = qz_backend_create_control(kind, text, x, y, w, h, id);
    qz_widget widget;
    widget.id = id;
    widget.handle = handle;
    if (callback) widget.callback = *callback;
    g_gui.widgets.push_back(std::move(widget));
    if (advances) g_gui.next_widget_y += style.step;
    return qz_make_gui("widget", handle);
}

// ---- called by the backend -----------------------------------------------------------

void qz_gui_command(int64_t control_id) {
    for (const qz_widget& widget : g_gui.widgets) {
        if (widget.id != control_id || !widget.callback) continue;
        // A copy: the callback may close the window, which empties the table.
        std::optional<qz_value> callback = widget.callback;
        qz_invoke_gui_cb(callback, nullptr, 0);
        qz_backend_focus_window();
        return;
    }
}
