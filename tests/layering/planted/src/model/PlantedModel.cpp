// A planted fault for the layering check's own test: X11 belongs in platform/linux.
#include <X11/Xlib.h>
