// Process-wide runtime state.
#pragma once

#include <string>
#include <vector>

struct qz_interpreter;

struct qz_state {
    bool debug = false;
    bool ansi_ready = false;                   // console escape processing switched on
    qz_interpreter* current_interp = nullptr;  // borrowed: the interpreter that is executing
    std::vector<std::string> script_args;
    std::vector<std::string> project_paths;
};

// The process-wide record, created on first use.
qz_state& qz_state_global();
void qz_state_set_script_args(const std::vector<std::string>& args);
void qz_state_set_project_files(const std::vector<std::string>& files);

// Package start and stop, called first and last by main.
void quaze_init_package();
void quaze_shutdown_package();
