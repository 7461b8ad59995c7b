#include "link/VirtualDevice.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace kv512::d2xx {

std::string virtualDeviceFolder()
{
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string base = (runtime && *runtime) ? std::string(runtime)
                                             : "/tmp/kv512-" + std::to_string(::getuid());
    return base + "/kv512/devices";
}

std::string announceVirtualDevice(const std::string &name, const std::string &description,
                                  const std::string &devicePath)
{
    const std::string folder = virtualDeviceFolder();
    // Create every missing level; the base may not exist when XDG_RUNTIME_DIR is unset.
    for (std::size_t pos = 1; pos != std::string::npos;) {
        pos = folder.find('/', pos + 1);
        ::mkdir(folder.substr(0, pos).c_str(), 0700);
    }
    const std::string file = folder + "/" + name;
    const std::string temp = file + ".tmp";
    {
        std::ofstream out(temp, std::ios::trunc);
        if (!out)
            return {};
        out << description << '\n' << devicePath << '\n';
        if (!out)
            return {};
    }
    // Rename so that a scan never sees half a file.
    if (::rename(temp.c_str(), file.c_str()) != 0)
        return {};
    return file;
}

} // namespace kv512::d2xx
