// Name lookup with fuzzy matching of misspelt names.
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "core/text.hpp"
#include "interp/interp_internal.hpp"
#include "runtime/terminal.hpp"

// Resolves a name to its value and, when it is unbound and fuzzy matching is on, looks for the
// bound name closest in spelling. Spellings are reduced to lower-case letters and digits, then the
// names on the scope chain and in the globals are scored and the best two kept. A near tie, or
// hint mode, prints a suggestion and still fails as not defined; otherwise a notice is printed and
// the best match's value is returned.
std::string qz_norm_ident(std::string_view name) {
    std::string out;
    for (unsigned char c : name)
        if (std::isalnum(c)) out += static_cast<char>(std::tolower(c));
    return out;
}

bool qz_adj_swap(std::string_view a, std::string_view b) {
    if (a.size() != b.size() || a.size() < 2) return false;
    size_t first = std::string_view::npos, diffs = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] == b[i]) continue;
        if (++diffs > 2) return false;
        if (first == std::string_view::npos) first = i;
    }
    // The two differences must be neighbours and mirror each other: "form" and "from" differ at 1
    // and 2 and match crosswise. Equal texts have no differences and give false.
    return diffs == 2 && first + 1 < a.size() && a[first] == b[first + 1] && a[first + 1] == b[first] &&
           a[first + 1] != b[first + 1];
}

namespace {

size_t levenshtein(std::string_view a, std::string_view b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        // One row replaces the full table: row[j] still holds the previous row's value until it is
        // overwritten, and diag saves the one up and to the left.
        size_t diag = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            size_t up = row[j];
            size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + cost});
            diag = up;
        }
    }
    return row[b.size()];
}

// Whether deleting one character of `longer` gives `shorter`.
bool one_deletion(std::string_view longer, std::string_view shorter) {
    for (size_t i = 0; i < longer.size(); ++i) {
        std::string s(longer);
        s.erase(i, 1);
        if (s == shorter) return true;
    }
    return false;
}

// Short names (four characters or fewer) only match names one edit away.
bool short_name_admitted(std::string_view q, std::string_view c) {
    size_t lq = q.size(), lc = c.size();
    size_t diff = lq > lc ? lq - lc : lc - lq;
    if (diff > 1) return false;
    // A swap of neighbours is admitted here although levenshtein counts it as two edits.
    if (q == c || qz_adj_swap(q, c)) return true;
    if (lq == lc) {
        size_t differing = 0;
        for (size_t i = 0; i < lq; ++i) differing += q[i] != c[i];
        return differing == 1;
    }
    return lq > lc ? one_deletion(q, c) : one_deletion(c, q);
}

// Neither text may be empty, which both callers up the chain ensure. A prefix is also a substring
// and earns both bonuses: "nam" against "name" scores 0.75 + 0.15 + 0.12, capped at 1.
double similarity_score(std::string_view q, std::string_view c) {
    size_t longest = std::max(q.size(), c.size());
    double score = 1.0 - static_cast<double>(levenshtein(q, c)) / static_cast<double>(longest);
    if (qz_starts_with(c, q) || qz_starts_with(q, c)) score += 0.15;
    if (c.find(q) != std::string_view::npos || q.find(c) != std::string_view::npos) score += 0.12;
    if (qz_adj_swap(q, c)) score += 0.25;
    return std::min(score, 1.0);
}

struct candidate {
    qz_name name = nullptr;
    double score = -1;
};

struct ranking {
    candidate best, runner_up;

    void offer(qz_name name, double score) {
        if (score > best.score) {
            runner_up = best;
            best = {name, score};
        } else if (score > runner_up.score && name->text != best.name->text) {
            runner_up = {name, score};
        }
    }
};

void rank_scope(qz_scope* scope, const std::string& q, double threshold, ranking& r) {
    scope->for_each_entry([&](qz_name name, const qz_scope_entry&) {
        std::string c = qz_norm_ident(name->text);
        if (c.empty()) return;
        if (q.size() <= 4 && !short_name_admitted(q, c)) return;
        double score = similarity_score(q, c);
        if (score >= threshold) r.offer(name, score);
    });
}

void say_suggestion(const std::string& line) { qz_write_terminal(line, false); }

}  // namespace

qz_value qz_interpreter_lookup(qz_interpreter* interp, qz_scope* scope, qz_name name, qz_error& err) {
    qz_value found;
    if (qz_scope_read_any(scope, interp->globals.get(), name, &found)) return found;
    const std::string& written = qz_name_text(name);
    auto not_defined = [&] {
        qz_runtime_error(err, qz_format_cut(QZ_MESSAGE_SIZE, "'%s' is not defined", written.c_str()));
        return qz_value();
    };
    if (interp->fuzzy_mode == 0) return not_defined();
    std::string q = qz_norm_ident(written);
    if (q.empty()) return not_defined();

    // Strictness 70 gives 0.7 * 0.25 + 0.55 = 0.725. The fixed 0.68 lets one wrong letter in four
    // through (0.75) but not one in three (about 0.67).
    double threshold = q.size() <= 4 ? 0.68 : interp->fuzzy_strictness / 100.0 * 0.25 + 0.55;
    ranking r;
    for (qz_scope* s = scope; s; s = s->parent.get()) rank_scope(s, q, threshold, r);
    // If the chain already reached the globals, this second pass changes nothing, since equal
    // scores replace neither place.
    rank_scope(interp->globals.get(), q, threshold, r);
    if (!r.best.name) return not_defined();

    const char* best = r.best.name->text.c_str();
    // Scores of 0.90 and 0.88 are too close to choose between, so even auto mode refuses to pick.
    if (r.runner_up.name && r.best.score - r.runner_up.score < 0.03) {
        say_suggestion(qz_format_cut(QZ_LONG_MESSAGE_SIZE, "\033[33mDid you mean '%s' or '%s'?\033[0m", best,
                                     r.runner_up.name->text.c_str()));
        return not_defined();
    }
    if (interp->fuzzy_mode == 1) {
        say_suggestion(qz_format_cut(QZ_LONG_MESSAGE_SIZE, "\033[33mDid you mean '%s'?\033[0m", best));
        return not_defined();
    }
    say_suggestion(qz_format_cut(QZ_LONG_MESSAGE_SIZE, "\033[33m[Fuzzy: '%s' -> '%s']\033[0m", written.c_str(), best));
    if (qz_scope_read_any(scope, interp->globals.get(), r.best.name, &found)) return found;
    return not_defined();
}
