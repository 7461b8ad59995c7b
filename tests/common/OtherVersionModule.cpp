// A module that says it is of another version than the program.
#include <QtGlobal>

extern "C" Q_DECL_EXPORT const char *kv512_module_version()
{
    return "0.9";
}

extern "C" Q_DECL_EXPORT void kv512_make_motion_plot() {}
