// loaderchild <library>: loads the library on a second thread and prints whether that thread and
// the program's first thread count as the main thread. Not linked against the library.

#include <cstdint>
#include <cstdio>
#include <dlfcn.h>
#include <thread>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    using IsMainThread = bool (*)();
    using GetMainThreadId = uint32_t (*)();
    IsMainThread isMainThread = nullptr;
    GetMainThreadId getMainThreadId = nullptr;
    pid_t loader = 0;
    bool loaderIsMain = false;
    std::thread([&] {
        void* library = ::dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            std::printf("dlopen failed: %s\n", ::dlerror());
            return;
        }
        isMainThread = reinterpret_cast<IsMainThread>(::dlsym(library, "_ZN6Ostrel5Utils12isMainThreadEv"));
        getMainThreadId = reinterpret_cast<GetMainThreadId>(::dlsym(library, "_ZN6Ostrel5Utils15getMainThreadIdEv"));
        loader = ::gettid();
        if (isMainThread)
            loaderIsMain = isMainThread();
    }).join();
    if (!isMainThread || !getMainThreadId)
        return 3;
    std::printf("loading thread main %d\n", int(loaderIsMain));
    std::printf("first thread main %d\n", int(isMainThread()));
    std::printf("main id is the loading thread %d\n", int(getMainThreadId() == uint32_t(loader)));
    return 0;
}
