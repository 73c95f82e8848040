/* The calculator, with nothing of Qt:
#include <QString> would be wrong here */
inline const char* kPattern = "*.cfg/*";  // a comment starts nowhere in this line
#include <QString>
