// model_load_posix.cpp - the loader's process on a POSIX host: a folder of
// mkdtemp holding a symlink to the model, and a forked child that shares
// an anonymous map with the tool.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "tools/model/model_file.h"
#include "tools/model/model_load.h"

TScratchFolder::TScratchFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string name = std::string(base && *base ? base : "/tmp") + "/vexa-make-model-XXXXXX";
    if (mkdtemp(name.data())) Path = name;
}

TScratchFolder::~TScratchFolder() {
    if (Path.empty()) return;
    unlink(ModelPath().c_str());
    rmdir(Path.c_str());
}

bool PlaceModel(const TScratchFolder& folder, const std::string& target) {
    return symlink(target.c_str(), folder.ModelPath().c_str()) == 0;
}

int LoadIn(const std::string& folder, TMesh& mesh) {
    if (folder.empty()) return -1;
    void* shared =
        mmap(nullptr, sizeof(TLoaded), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) return -1;
    auto* loaded = static_cast<TLoaded*>(shared);
    loaded->Stage = TLoaded::kNotStarted;
    const pid_t pid = fork();
    if (pid == 0) {
        // The report goes nowhere; the message is the parent's.
        const int null = open("/dev/null", O_WRONLY);
        if (null < 0 || dup2(null, 1) < 0 || close(null) != 0 || chdir(folder.c_str()) != 0)
            _exit(1);
        LoadShared(*loaded);
        _exit(0);
    }
    int wait = 0;
    const bool exited = pid > 0 && waitpid(pid, &wait, 0) == pid && WIFEXITED(wait);
    const int status = TakeLoaded(exited, WEXITSTATUS(wait), *loaded, mesh);
    munmap(shared, sizeof(TLoaded));
    return status;
}

// The forked child runs the loader, and the standard files are as they come.
void StartModelTool(int, char**) {}
