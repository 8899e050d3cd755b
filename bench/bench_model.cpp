// bench_model.cpp - the benchmarks' starting state: the shipped model,
// loaded by the demo's own loader, and the frame loop's set-up.
#include "bench/bench_model.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/demo/main_routine.h"
#include "core/demo/model.h"
#include "core/gfx/vertex.h"
#include "frontends/headless.h"

void PrepareBenchSystem() {
    static THeadlessConfig config;
    config.Frames = 0xFFFFFFFFu;
    UseFrontEnd(HeadlessFrontEnd(config));
    InitTrigTables();

    // The loader reads vexa.dmo in the current directory.
    const std::string assets = std::string(VEXA_SOURCE_DIR) + "/assets";
    char here[4096];
    if (!getcwd(here, sizeof here) || chdir(assets.c_str()) != 0) {
        std::perror(assets.c_str());
        std::exit(1);
    }
    LoadModel();
    if (chdir(here) != 0) std::perror(here);

    SetUpFrameLoop();
}
