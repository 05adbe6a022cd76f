#pragma once

// Validates state records as the program writes them against the embedded canonical state
// schema with an independent JSON Schema 2020-12 validator (python3-jsonschema, through
// tests/app/lockstep/check_schema.py). For the app tests, which know KS_SOURCE_DIR.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/lockstep/schema.h"
#include "engine/core/json/read.h"
#include "engine/core/json/write.h"
#include "tests/kit/tempdir.h"

namespace kit {

// The validator's report on the records, empty when every one holds.
inline std::string state_schema_faults(const std::vector<engine::json::Value>& records) {
    if (std::system("python3 -c 'import jsonschema' 2>/dev/null") != 0)
        return "python3-jsonschema is needed (scripts/install-deps)";
    // A folder of its own: the same test may run in two processes at once (the shuffled run).
    const TempDir dir;
    {
        std::ofstream(dir / "schema.json", std::ios::binary) << app::schema::schema_text();
        std::ofstream out(dir / "records.jsonl", std::ios::binary);
        for (const engine::json::Value& record : records)
            out << engine::json::compact(record) << '\n';
    }
    const std::string command =
        "python3 '" +
        (std::filesystem::path(KS_SOURCE_DIR) / "tests/app/lockstep/check_schema.py").string() +
        "' --records '" + (dir / "schema.json").string() + "' '" +
        (dir / "records.jsonl").string() + "' 2>&1";
    std::string report;
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
        char chunk[4096];
        for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;)
            report.append(chunk, n);
        if (::pclose(pipe) != 0 && report.empty()) report = "the validator failed";
    }
    return report;
}

}  // namespace kit
