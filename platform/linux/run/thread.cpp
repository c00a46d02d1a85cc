#include "platform/linux/run/thread.h"

#include <pthread.h>

#include <initializer_list>

sigset_t allButProcessorFaults()
{
    sigset_t set;
    sigfillset(&set);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL})
        sigdelset(&set, sig);
    return set;
}

bool startThread(void* (*body)(void*), size_t stackBytes, const sigset_t& blocked)
{
    // A new thread inherits the mask of the one that starts it: set for the
    // start alone, so that no signal reaches it before it could block it.
    sigset_t before;
    pthread_sigmask(SIG_SETMASK, &blocked, &before);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, stackBytes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    bool started = pthread_create(&thread, &attributes, body, nullptr) == 0;
    pthread_attr_destroy(&attributes);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return started;
}
