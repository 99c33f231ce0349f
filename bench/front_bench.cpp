// Front-end throughput: lexes and parses about 1 MB of generated, realistic
// Quazelle code several times and prints MB/s and milliseconds per MB for the
// lexer alone and for the whole compile step (lex, parse, free the tokens).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "front/lexer.hpp"
#include "front/parser.hpp"

namespace {

// One chunk of code in the style of a beginner's program; `i` varies names and numbers.
std::string chunk(int i) {
    // The number goes into the function, blueprint and file names, so each chunk defines names of
    // its own. Chunk 7, for example, defines score_7 and Hero_7 and reads save_7.json.
    const std::string n = std::to_string(i);
    std::string s;
    s += "# helpers for round " + n + "\n";
    s += "make score_" + n + "(player, bonus) do\n";
    s += "    total = player.points + bonus * 2\n";
    s += "    if total > 100 then\n";
    s += "        say \"{player.name} wins with {total} points!\"\n";
    s += "    elif total > 50 and not player.tired then\n";
    s += "        player.points += 10\n";
    s += "    else\n";
    s += "        say \"keep going, \" + player.name\n";
    s += "    end\n";
    s += "    return total\n";
    s += "end\n\n";
    s += "blueprint Hero_" + n + "(name) from Entity(name, " + n + ") do\n";
    s += "    points = 0\n";
    s += "    items = [\"sword\", \"shield\", \"potion\"]\n";
    s += "    stats = {\"hp\": 100, \"mp\": 30, \"level\": " + n + "}\n";
    s += "    make heal(amount) => stats[\"hp\"] = min(stats[\"hp\"] + amount, 100)\n";
    s += "    make describe() do\n";
    s += "        say \"Hero {name}: hp={stats['hp']} level={stats['level']}\"\n";
    s += "    end\n";
    s += "end\n\n";
    s += "scores = []\n";
    s += "for i = 1 to 10 step 2 do\n";
    s += "    append(scores, score_" + n + "(hero, i ^ 2 % 7))\n";
    s += "end\n";
    s += "for item in hero.items do\n";
    s += "    if item not in seen then say \"new item: {item}\" end\n";
    s += "end\n";
    s += "count = 0\n";
    s += "while count < len(scores) and scores[count] != None do\n";
    s += "    count = count + 1\n";
    s += "end\n";
    s += "try\n";
    s += "    data = read_json(\"save_" + n + ".json\")\n";
    s += "catch err\n";
    s += "    warn_user(\"could not load: \" + err)\n";
    s += "finally\n";
    s += "    say \"done loading\"\n";
    s += "end\n";
    s += "switch choice\n";
    s += "case 1, 2:\n";
    s += "    say \"low\"\n";
    s += "case 3 do\n";
    s += "    say \"middle\"\n";
    s += "default:\n";
    s += "    say \"high\"\n";
    s += "end\n";
    s += "doubled = map(scores, make(x) => x * 2)\n";
    s += "repeat 3 times say scores[1:3] end\n\n";
    return s;
}

// Whole chunks are added until the target is reached, so the script ends on a complete statement
// and overshoots by less than one chunk. A target of 0 gives empty text.
std::string make_script(size_t target_bytes) {
    std::string s;
    for (int i = 0; s.size() < target_bytes; ++i) s += chunk(i);
    return s;
}

// Takes its own copy, so sorting leaves the caller's order alone. The list must not be empty. An
// even count gives the upper of the two middle values: with 4 entries, index 2, the third
// smallest.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Wall-clock and processor time, so that a figure taken on a busy machine can be read.
struct stamp {
    // Both clocks are read by the member initialisers, so declaring a stamp is what takes the
    // reading.
    std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
    std::clock_t cpu = std::clock();
};

struct span {
    double wall_ms, cpu_ms;
};

// The earlier stamp comes first. Processor ticks become milliseconds: at 1000000 ticks per second,
// a difference of 20000 ticks is 20 ms.
span between(const stamp& a, const stamp& b) {
    return {std::chrono::duration<double, std::milli>(b.wall - a.wall).count(),
            1000.0 * double(b.cpu - a.cpu) / CLOCKS_PER_SEC};
}

// The two medians are taken separately, so they may come from different runs. A median of 20 ms
// for 1 MB prints as 50 MB/s and 20 ms per MB.
void report(const char* what, const std::vector<span>& spans, double mb) {
    std::vector<double> wall, cpu;
    for (const span& s : spans) {
        wall.push_back(s.wall_ms);
        cpu.push_back(s.cpu_ms);
    }
    const double w = median(wall), c = median(cpu);
    std::printf("%-9s %7.1f MB/s  %7.1f ms per MB  (processor time %.1f ms per MB)\n", what, mb / (w / 1000), w / mb,
                c / mb);
}

}  // namespace

int main(int argc, char** argv) {
    // Text that atoi reads as 0, and negative counts, are raised to 1, because median and front()
    // below need at least one entry.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const std::string script = make_script(1 << 20);
    // Uses the real length, since the script runs a little past the target.
    const double mb = script.size() / (1024.0 * 1024.0);

    std::vector<span> lex_times, compile_times;
    size_t tokens = 0, statements = 0;
    // Tokens and nodes are declared inside the loop, so each run starts with empty ones. The nodes
    // are freed at the end of the round, after t2, and so stay outside the measured time.
    for (int r = 0; r < runs; ++r) {
        stamp t0;
        qz_token_list list;
        qz_error err = qz_lex("bench.qz", script, 0, 0, nullptr, list);
        stamp t1;
        if (err.failed()) {
            std::fprintf(stderr, "lex error: %s\n", err.message.c_str());
            return 1;
        }
        // Must be read before the list is replaced by an empty one below.
        tokens = list.size();
        qz_node_list nodes;
        err = qz_parse_program(list, nodes);
        list = qz_token_list();  // the compile step frees the tokens once parsed
        stamp t2;
        if (err.failed()) {
            std::fprintf(stderr, "parse error at %d:%d: %s\n", err.pos.line + 1, err.pos.column + 1,
                         err.message.c_str());
            return 1;
        }
        statements = nodes.size();
        lex_times.push_back(between(t0, t1));
        // Measured from t0, so the compile figure includes the lexing time.
        compile_times.push_back(between(t0, t2));
    }

    std::printf("script: %.2f MB, %zu tokens, %zu top-level statements; median of %d runs\n", mb, tokens, statements,
                runs);
    report("lex:", lex_times, mb);
    report("compile:", compile_times, mb);
    std::printf("first compile: %.1f ms per MB, processor time %.1f (fresh memory)\n",
                compile_times.front().wall_ms / mb, compile_times.front().cpu_ms / mb);
    return 0;
}
