/* What the test plug-ins share: the header faults a test can ask for, the counters of the calls
 * every module kind gets (Init, Quit, Config) with what Init was handed, the choice of header and
 * module the entry point and getModule give the host, and the exported Test* functions that reach
 * all of it. The test opens its own handle on the plug-in and calls these by name.
 *
 * The header defines state and exported functions: each test plug-in is one shared object built
 * from one source file, which includes it once and defines ResetOwnState for its own state. */

#ifndef JK_TEST_PLUGIN_COMMON_H
#define JK_TEST_PLUGIN_COMMON_H

#include <stdatomic.h>
#include <stddef.h>

#define JK_EXPORT __attribute__((visibility("default")))

/* Faults the next call of the entry point gives the host (TestSetFault). */
enum {
    kFaultNone = 0,
    kFaultWrongVersion = 1,
    kFaultNoGetModule = 2,
    kFaultNoHeader = 3,
    kFaultNoModules = 4
};

static atomic_int fault;
static atomic_int init_count;
static atomic_int quit_count;
static atomic_int config_count;
static void* _Atomic last_parent;
static void* _Atomic last_instance;

/* The plug-in's own part of TestReset. */
static void ResetOwnState(void);

/* For a module's Init: counts the call and keeps the window and instance it was handed. */
static void NoteInit(void* parent_window, void* instance) {
    atomic_store(&last_parent, parent_window);
    atomic_store(&last_instance, instance);
    atomic_fetch_add(&init_count, 1);
}

static void NoteQuit(void) {
    atomic_fetch_add(&quit_count, 1);
}

static void NoteConfig(void) {
    atomic_fetch_add(&config_count, 1);
}

/* Module `index` of the `count` modules of `size` bytes at `modules`, or null past the last one
 * and while the fault kFaultNoModules is set. */
static void* PickModule(void* modules, size_t size, size_t count, int index) {
    if (atomic_load(&fault) == kFaultNoModules || index < 0 || (size_t)index >= count) {
        return NULL;
    }
    return (char*)modules + (size_t)index * size;
}

/* The header the entry point gives: `good`, or the faulty one the test asked for. */
static void* PickHeader(void* good, void* wrong_version, void* no_get_module) {
    switch (atomic_load(&fault)) {
    case kFaultWrongVersion:
        return wrong_version;
    case kFaultNoGetModule:
        return no_get_module;
    case kFaultNoHeader:
        return NULL;
    default:
        return good;
    }
}

JK_EXPORT void TestReset(void) {
    atomic_store(&fault, kFaultNone);
    atomic_store(&init_count, 0);
    atomic_store(&quit_count, 0);
    atomic_store(&config_count, 0);
    atomic_store(&last_parent, NULL);
    atomic_store(&last_instance, NULL);
    ResetOwnState();
}

JK_EXPORT void TestSetFault(int which) {
    atomic_store(&fault, which);
}

JK_EXPORT int TestInitCount(void) {
    return atomic_load(&init_count);
}

JK_EXPORT int TestQuitCount(void) {
    return atomic_load(&quit_count);
}

JK_EXPORT int TestConfigCount(void) {
    return atomic_load(&config_count);
}

JK_EXPORT void* TestLastParent(void) {
    return atomic_load(&last_parent);
}

JK_EXPORT void* TestLastInstance(void) {
    return atomic_load(&last_instance);
}

#endif
