# cmake-format settings for the project's CMake files; the format leg checks them.
with section("format"):
    line_width = 100
    tab_size = 2
    max_subgroups_hwrap = 4
    max_pargs_hwrap = 6
    dangle_parens = False
    command_case = "canonical"
    keyword_case = "upper"

with section("markup"):
    # Comments are written by hand; leave them as they are.
    enable_markup = False

with section("parse"):
    # The project's own functions, so their keywords group as the built-in commands' do.
    additional_commands = {
        "add_project_test": {
            "pargs": 1,
            "flags": ["CLOCK", "OWN_MAIN"],
            "kwargs": {"SRCS": "*", "DEPS": "*", "ARGS": "*", "FIXTURES_SETUP": 1},
        },
        "add_replay_test": {
            "pargs": 1,
            "flags": ["TEMPORARY_HOST"],
            "kwargs": {
                "SCENARIO": 1, "EXIT": 1, "STDOUT": 1, "FILES": 1, "STDERR": 1,
                "MODULE": 1, "BEFORE": 1, "INHERITED_CLOCK": 1,
            },
        },
        "package_component": {
            "kwargs": {
                "NAME": 1, "VERSION": 1, "LICENSE": 1, "DOWNLOAD": 1, "SOURCE_FILE": 1,
                "SOURCE_SHA256": 1, "ORIGIN": 1, "PURL": 1, "CPE": 1, "LICENCE_TEXTS": "*",
            },
        },
        "faketime_environment": {"pargs": 2},
        "project_test_path": {"pargs": 2},
        "fuzz_run_timeout": {"pargs": 2},
    }
