#pragma once
// Shared by the updater tests: scratch folders with their own lock and config folders, files, and a
// process that holds the engine's lock.

#include <string>
#include <vector>

namespace updtest {

std::string MakeTempDir();
void WriteFile(const std::string& path, const std::string& data);
std::string ReadFile(const std::string& path);  // "" when missing
bool FileExists(const std::string& path);
// Deterministic test bytes of the given size (different seeds give different contents).
std::string Bytes(size_t size, unsigned seed);

// Points XDG_RUNTIME_DIR and XDG_CONFIG_HOME at fresh folders for this test (children inherit them).
void IsolateEnvironment();

// Holds "XXX_MUTEX_OBJECT" from another process: the engine itself (`lumeno --headless` on a small
// game). Start fails the test, and returns false, unless the engine holds its lock.
class LockHolder {
public:
    ~LockHolder() { Stop(); }
    bool Start();
    void Stop();

private:
    int pid_ = -1;
};

// Runs a program with arguments (no shell) and returns its exit status (-1 when it did not exit).
int RunProgram(const std::vector<std::string>& args);

}  // namespace updtest
