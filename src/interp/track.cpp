// Tracking of variables and files, and watchers.
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "core/render.hpp"
#include "core/text.hpp"
#include "interp/interp_internal.hpp"
#include "platform/os.hpp"

// Logs tracked changes as text events and runs watchers when a name in their condition changes.
// Tracking and watch statements enter through qz_exec_tracking, which fills the lists in the
// interpreter record that the other functions consult. An in-place change is bracketed by a begin
// and a finish call: the first finds the variables holding the container and saves its earlier
// state, the second updates histories, logs events and fires watchers. Watcher bodies may add or
// remove watchers meanwhile, so qz_run_watchers finds them by identity, not by position.
bool qz_is_tracked(qz_interpreter* interp, qz_name name) {
    return !interp->tracked_vars.empty() && qz_str_list_contains(interp->tracked_vars, name->text);
}

void qz_interpreter_add_track_event(qz_interpreter* interp, const std::string& message, const qz_pos* pos) {
    if (!interp) return;
    std::string line = pos && pos->present() ? qz_format("line %d", pos->line + 1) : "line unknown";
    interp->track_events.push_back(qz_os_local_timestamp() + " | " + line + " | " + message);
}

void qz_interpreter_record_file_event(qz_interpreter* interp, const std::string& path, const char* action) {
    if (!interp || interp->tracked_files.empty()) return;
    // Tracked paths are compared in absolute form, so a file tracked by a
    // relative name still matches what the file builtins report.
    std::string absolute = qz_os_abspath(path);
    for (const qz_tracked_file& f : interp->tracked_files) {
        if (f.abs_path == absolute) {
            // The event shows the path as the caller gave it, not the absolute form. Returning at
            // the first match gives one event even when two entries share an absolute path.
            qz_interpreter_add_track_event(interp, qz_format("file %s: %s", action, path.c_str()), nullptr);
            return;
        }
    }
}

std::string qz_interpreter_tracks_summary(qz_interpreter* interp) {
    if (!interp || interp->track_events.empty()) return "No tracked events.";
    std::string out;
    for (size_t i = 0; i < interp->track_events.size(); ++i) {
        if (i) out += '\n';
        out += interp->track_events[i];
    }
    return out;
}

namespace {

// Each name is kept once because bindings runs parallel to this list and qz_run_watchers uses the
// first match only.
void add_unique(std::vector<qz_name>& names, qz_name name) {
    if (name && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

// Every name an expression mentions, in pre-order; a callee counts too.
void collect_expr_vars(const qz_node* node, std::vector<qz_name>& names) {
    if (!node) return;
    if (node->kind == QZ_NODE_NAME) add_unique(names, node->sym);
    for (const qz_node_ref* child : {&node->a, &node->b, &node->c, &node->d}) collect_expr_vars(child->get(), names);
    for (const qz_node_ref& item : node->items) collect_expr_vars(item.get(), names);
    for (const qz_node_ref& value : node->rare().values) collect_expr_vars(value.get(), names);
    for (const qz_interp_part& part : node->rare().parts)
        if (part.is_expr) collect_expr_vars(part.expr.get(), names);
}

bool same_position(const qz_pos& a, const qz_pos& b) {
    return a.line == b.line && a.column == b.column && a.file() == b.file();
}

// A watcher can still fire while a change can reach one of its names: it is
// spent when its scope is held by nothing but watchers (so no code can assign
// there any more), every name it watches is bound in that scope, and none of
// those holds a list, dictionary or object (an in-place change of one, made
// through another variable, would fire it). All watchers of the scope must be
// spent: a live one's body could run there and assign.
bool watcher_spent(const qz_watcher* w) {
    qz_scope* scope = w->scope.get();
    // The body of a running watcher is still executing in this scope and may assign there.
    if (w->running) return false;
    for (size_t i = 0; i < w->names.size(); ++i) {
        // A null binding, for a name not bound at registration, also fails this test and keeps the
        // watcher.
        if (w->bindings[i] != scope) return false;
        const qz_scope_entry* e = qz_scope_find_own(scope, w->names[i]);
        if (!e || e->value.is_list() || e->value.is_dict() || e->value.is(QZ_OBJECT)) return false;
    }
    return true;
}

// Frees the watchers of scopes that ended (see watcher_spent).
void release_spent_watchers(qz_interpreter* interp) {
    auto& all = interp->watchers;
    std::unordered_map<const qz_scope*, uint32_t> holders;  // watchers per scope
    for (const qz_watcher* w : all) ++holders[w->scope.get()];
    std::unordered_set<const qz_scope*> live;  // scopes where some watcher can still fire
    // A scope with two watchers and one other holder has 3 references against 2 counted, so it
    // stays live. All scopes are judged before anything is deleted, because each deletion lowers a
    // reference count and may free the scope.
    for (const qz_watcher* w : all)
        if (w->scope->refs != holders[w->scope.get()] || !watcher_spent(w)) live.insert(w->scope.get());
    std::erase_if(all, [&](qz_watcher* w) {
        if (live.contains(w->scope.get())) return false;
        delete w;
        return true;
    });
    // This count sets the next sweep: with 8 left, registration sweeps again at 2 * 8 + 8 = 24
    // watchers.
    interp->watchers_after_sweep = all.size();
}

void register_watcher(qz_interpreter* interp, qz_node* node, qz_scope* scope) {
    // Sweeping when the count has doubled keeps registration amortised constant.
    if (interp->watchers.size() >= 2 * interp->watchers_after_sweep + 8) release_spent_watchers(interp);
    // Running the same watch statement again in one scope, as in a loop, adds nothing, but a new
    // scope gets its own watcher. One marked removed does not count, so a body can unwatch itself
    // and be registered afresh.
    for (const qz_watcher* w : interp->watchers)
        if (w->scope.get() == scope && !w->removed && same_position(w->pos, node->pos)) return;
    auto* w = new qz_watcher;
    w->condition = node->a;
    w->body = node->body;
    w->scope = qz_scope_ref::share(scope);
    w->pos = node->pos;
    // Skips 0 when the counter wraps, so an assigned identity is never 0.
    if (++interp->watcher_counter == 0) interp->watcher_counter = 1;
    w->identity = interp->watcher_counter;
    collect_expr_vars(node->a.get(), w->names);
    // Slot i belongs to names[i]. A slot left null is filled by qz_run_watchers when that name
    // changes later.
    for (qz_name name : w->names) w->bindings.push_back(qz_scope_owner(scope, name));
    interp->watchers.push_back(w);
}

// Later watchers move down one place, so indexes held past this call must be looked up again.
void remove_watcher_at(qz_interpreter* interp, size_t index) {
    delete interp->watchers[index];
    interp->watchers.erase(interp->watchers.begin() + static_cast<long>(index));
}

void unwatch(qz_interpreter* interp, qz_node* node) {
    for (size_t i = 0; i < interp->watchers.size();) {
        qz_watcher* w = interp->watchers[i];
        // Without a name the statement selects every watcher; with one, those whose condition
        // mentions it.
        bool selected = !node->has_name || std::find(w->names.begin(), w->names.end(), node->sym) != w->names.end();
        if (!selected) {
            ++i;
        } else if (w->running) {
            // Its body is still executing, so it is only marked; qz_run_watchers deletes it once
            // the body has ended.
            w->removed = true;
            ++i;
        } else {
            // The next watcher slides into position i, so i must not advance here.
            remove_watcher_at(interp, i);
        }
    }
}

size_t find_watcher(qz_interpreter* interp, uint64_t identity) {
    for (size_t i = 0; i < interp->watchers.size(); ++i)
        if (interp->watchers[i]->identity == identity) return i;
    return SIZE_MAX;
}

void track_file(qz_error& err, qz_interpreter* interp, qz_node* node, qz_scope* scope, bool start) {
    qz_value path_value = qz_interpreter_eval_expr(interp, node->a.get(), scope, err);
    if (err.failed()) return;
    if (!path_value.is_text()) {
        qz_runtime_error_at(err, node->a->pos,
                            start ? "'track file' expects a text path" : "'untrack file' expects a text path");
        return;
    }
    std::string path = qz_resolve_rel_path(path_value.text(), node->pos);
    auto& files = interp->tracked_files;
    // The search waits until the path expression has been evaluated, because a call inside it
    // could change the list and invalidate the iterator. Entries match on the resolved path, not
    // the absolute one.
    auto it = std::find_if(files.begin(), files.end(), [&](const qz_tracked_file& f) { return f.path == path; });
    if (!start) {
        // Untracking a file that is not tracked does nothing and logs no event.
        if (it == files.end()) return;
        files.erase(it);
        qz_interpreter_add_track_event(interp, "stopped tracking file " + path, &node->pos);
        return;
    }
    qz_file_status st = qz_os_stat(path);
    qz_tracked_file record;
    record.path = path;
    record.abs_path = qz_os_abspath(path);
    record.size = st.exists ? st.size : -1;
    record.mtime = st.exists ? st.mtime : -1;
    // Tracking a file again refreshes its size and time in place instead of adding a second entry.
    if (it != files.end())
        *it = record;
    else
        files.push_back(record);
    qz_interpreter_add_track_event(interp,
                                   qz_format("tracking file %s: (%lld, %lld)", path.c_str(), record.size, record.mtime),
                                   &node->pos);
}

}  // namespace

void qz_exec_tracking(qz_error& err, qz_interpreter* interp, qz_node* node, qz_scope* scope) {
    switch (node->kind) {
        case QZ_NODE_TRACK: {
            // The name is listed once, but the event is logged each time the statement runs.
            // Untracking a variable likewise logs an event even if it was not tracked, unlike
            // untracking a file.
            qz_str_list_add_unique(interp->tracked_vars, node->name.str());
            qz_interpreter_add_track_event(interp, "tracking variable " + node->name, &node->pos);
            return;
        }
        case QZ_NODE_UNTRACK: {
            qz_str_list_remove(interp->tracked_vars, node->name.str());
            qz_interpreter_add_track_event(interp, "stopped tracking variable " + node->name, &node->pos);
            return;
        }
        case QZ_NODE_TRACK_FILE: return track_file(err, interp, node, scope, true);
        case QZ_NODE_UNTRACK_FILE: return track_file(err, interp, node, scope, false);
        case QZ_NODE_WATCH: return register_watcher(interp, node, scope);
        case QZ_NODE_UNWATCH: return unwatch(interp, node);
        default: return;
    }
}

void qz_run_watchers(qz_interpreter* interp, qz_name name, qz_scope* scope, bool local) {
    if (interp->watchers.empty()) return;
    // A local change happened in the given scope itself; otherwise it belongs to whichever scope
    // owns the name.
    qz_scope* changed = local ? scope : qz_scope_owner(scope, name);
    // Only the watchers of that name, as registered now; each is looked up
    // again before it runs, since an earlier one may have unwatched it.
    std::vector<uint64_t> concerned;
    for (const qz_watcher* w : interp->watchers)
        if (std::find(w->names.begin(), w->names.end(), name) != w->names.end()) concerned.push_back(w->identity);
    for (uint64_t identity : concerned) {
        size_t index = find_watcher(interp, identity);
        if (index == SIZE_MAX) continue;
        qz_watcher* w = interp->watchers[index];
        if (w->running) continue;
        auto it = std::find(w->names.begin(), w->names.end(), name);
        if (it == w->names.end()) continue;
        qz_scope*& binding = w->bindings[static_cast<size_t>(it - w->names.begin())];
        // The name was unbound at registration; the owner found now is stored and used from here
        // on.
        if (!binding) binding = qz_scope_owner(w->scope.get(), name);
        // Variables of the same name in other scopes must not fire it: a watcher on a global x
        // ignores a change to a function's own x.
        if (!binding || (changed && changed != binding)) continue;

        // Blocks re-entry: a body that assigns the name it watches would otherwise start itself
        // again without end.
        w->running = true;
        // Keep what the watcher needs alive even if its own body unwatches it.
        qz_node_ref condition = w->condition;
        qz_node_list body = w->body;
        qz_scope_ref wscope = w->scope;
        // A failure in the condition or body stays in this local record and ends this watcher's
        // turn; the remaining watchers still run and the caller is not told.
        qz_error outcome;
        qz_value cond = qz_interpreter_eval_expr(interp, condition.get(), wscope.get(), outcome);
        if (outcome.ok() && qz_is_truthy(cond))
            qz_interpreter_exec_stmts(outcome, interp, body, wscope.get(), false, 0);

        // The body may have added or removed watchers, so the old index can point at a different
        // one.
        index = find_watcher(interp, identity);
        if (index == SIZE_MAX) continue;
        w = interp->watchers[index];
        w->running = false;
        // Carries out the removal that unwatch put off while the body was running.
        if (w->removed) remove_watcher_at(interp, index);
    }
}

namespace {

// The scopes on the watchers' chains, each once, in the order the watchers meet them.
std::vector<qz_scope*> watched_scopes(qz_interpreter* interp) {
    std::vector<qz_scope*> scopes;
    // Watchers often share outer scopes. Listing a scope twice would turn one variable into two
    // sites and report its change twice.
    for (const qz_watcher* w : interp->watchers)
        for (qz_scope* s = w->scope.get(); s; s = s->parent.get())
            if (std::find(scopes.begin(), scopes.end(), s) == scopes.end()) scopes.push_back(s);
    return scopes;
}

// Objects are reported and fire watchers but get no history entry, so their track events show
// "<previous>" as the earlier value.
bool keeps_history(const qz_value& container) { return container.is_list() || container.is_dict(); }

qz_scope_entry* site_entry(const qz_mutation::site& at) { return qz_scope_find_own(at.scope.get(), at.name); }

}  // namespace

qz_mutation qz_interpreter_begin_mutation(qz_interpreter* interp, const qz_value& container) {
    qz_mutation change;
    // With no sites recorded, the matching finish call loops over nothing.
    if (!interp || interp->watchers.empty()) return change;
    change.container = container;
    for (qz_scope* s : watched_scopes(interp))
        s->for_each_entry([&](qz_name name, const qz_scope_entry& e) {
            // The shared reference keeps the scope alive until the finish call is over, even if a
            // watcher body drops its last other holder.
            if (e.value.same_record(container)) change.sites.push_back({qz_scope_ref::share(s), name});
        });
    if (change.sites.empty() || !keeps_history(container)) return change;
    if (change.sites.size() > 1) {
        // The copy must be taken now, while the container still has its old content; all the sites
        // then push this one copy.
        change.before = qz_value_copy(container);
        return change;
    }
    // One variable: its history takes the earlier state now (nothing runs
    // before the change is finished), and may then follow the container.
    qz_history& history = site_entry(change.sites[0])->history();
    // A full copy is pushed only when the history cannot catch up with the container.
    if (!history.catch_up(container)) history.push_copy(container);
    return change;
}

namespace {

void finish_mutation(qz_interpreter* interp, qz_mutation& change, const qz_value* key, const qz_value* value) {
    bool with_history = keeps_history(change.container);
    for (const qz_mutation::site& at : change.sites) {
        const qz_value* before = nullptr;
        // This must mirror the split in qz_interpreter_begin_mutation: several sites push the
        // saved copy here, while a single site's history already took the earlier state there.
        if (with_history && change.sites.size() > 1) {
            qz_scope_push_history(at.scope.get(), at.name, change.before);
            before = &change.before;
        } else if (with_history) {
            qz_history& history = site_entry(at)->history();
            // Without a key the change cannot be replayed, so the history is not told to follow
            // it.
            if (key) history.follow(change.container, *key, *value);
            before = history.newest();
        }
        if (qz_is_tracked(interp, at.name)) {
            // The message is built before the watchers run, since their bodies may change the
            // container or the history that before points into.
            std::string message = at.name->text + ": " + (before ? qz_value_repr(*before) : "<previous>") + " -> " +
                                  qz_value_repr(change.container);
            qz_interpreter_add_track_event(interp, message, nullptr);
        }
        // The site's own scope holds the name, so the owner lookup starts where the variable
        // lives.
        qz_run_watchers(interp, at.name, at.scope.get(), false);
    }
}

}  // namespace

void qz_interpreter_finish_mutation(qz_interpreter* interp, qz_mutation& change) {
    finish_mutation(interp, change, nullptr, nullptr);
}

void qz_interpreter_finish_mutation(qz_interpreter* interp, qz_mutation& change, const qz_value& key,
                                    const qz_value& value) {
    finish_mutation(interp, change, &key, &value);
}
