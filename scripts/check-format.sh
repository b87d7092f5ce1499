#!/usr/bin/env bash
# Every C++ file of the project is as the project's .clang-format lays it out.
set -euo pipefail
cd "$(dirname "$0")/.."
find src tests bench -name '*.cpp' -o -name '*.hpp' | sort | xargs clang-format --dry-run -Werror
