/*
 * Plain helpers behind VolumeTable: root spelling, volume names from serials and UUIDs, text-only
 * path containment and the drive poll's priority. PathIsUnderRoot goes through WithTrailingSlash,
 * so both spellings of a root compare alike.
 */
#include "platform/VolumeTable.h"

#include <cctype>
#include <cstdio>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace jk::platform {

std::string WithTrailingSlash(const std::string& root) {
    if (root.empty()) {
        return root;
    }
    std::string out = root;
    // Collapses repeated slashes at the end: "/media/usb//" becomes "/media/usb/", and "//"
    // becomes "/".
    while (out.size() > 1 && out.back() == '/' && out[out.size() - 2] == '/') {
        out.pop_back();
    }
    if (out.back() != '/') {
        out += '/';
    }
    return out;
}

std::string FormatVolumeSerial(std::uint32_t serial) {
    char text[16];
    std::snprintf(text, sizeof text, "%04X-%04X", static_cast<unsigned>(serial >> 16),
                  static_cast<unsigned>(serial & 0xFFFFu));
    return text;
}

std::string SerialNameFromUuid(const std::string& uuid, const std::string& fs_type) {
    std::string digits;
    // Keeps only hex digits, so "1a2b-3c4d" gives "1A2B3C4D", and the hyphen goes back after the
    // fourth digit.
    for (const char c : uuid) {
        if (std::isxdigit(static_cast<unsigned char>(c)) != 0) {
            digits += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
    }
    if (digits.size() < 8) {
        return {};
    }
    // NTFS's 64-bit serial shows its low half where other systems show the whole serial.
    const bool ntfs = fs_type == "ntfs" || fs_type == "ntfs3" || fs_type == "fuseblk";
    const std::string eight = ntfs ? digits.substr(digits.size() - 8) : digits.substr(0, 8);
    return eight.substr(0, 4) + "-" + eight.substr(4);
}

bool PathIsUnderRoot(const std::string& path, const std::string& root) {
    if (root.empty()) {
        return false;
    }
    const std::string base = WithTrailingSlash(root);
    if (base == "/") {
        return !path.empty() && path[0] == '/';
    }
    // "/media/usb" and "/media/usb/..." are under "/media/usb/"; "/media/usb2" is not.
    if (path.size() + 1 == base.size()) {
        return base.compare(0, path.size(), path) == 0;
    }
    return path.compare(0, base.size(), base) == 0;
}

void SetIdlePriorityOfThisThread() {
    sched_param param{};
    param.sched_priority = 0;
    // SCHED_IDLE takes priority 0; when it is refused, the thread's nice value is set to 19
    // instead.
    if (pthread_setschedparam(pthread_self(), SCHED_IDLE, &param) != 0) {
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
    }
}

} // namespace jk::platform
