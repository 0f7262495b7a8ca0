// A planted fault for the layering check's own test: the store is screen-free.
#include <QWidget>
