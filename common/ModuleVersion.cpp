// Every module of the station answers the version it was built as; the
// station loads only a module of its own version.
#include <QtGlobal>

extern "C" Q_DECL_EXPORT const char *kv512_module_version()
{
    return KV512_VERSION;
}
