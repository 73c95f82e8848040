/* The library used from C, as test programs use it: the header compiles as C (its layout
   checks included) and the calls link and work. */
#define _POSIX_C_SOURCE 200809L

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "dorvik.h"

static int failures = 0;

#define CHECK(cond)                                                      \
  do {                                                                   \
    if (!(cond)) {                                                       \
      fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #cond); \
      ++failures;                                                        \
    }                                                                    \
  } while (0)

int main(void) {
  char dir[] = "/tmp/dorvik_c_XXXXXX";
  char path[64];
  char text[100];
  unsigned int number = 0;
  ElementTrame* elements = NULL;
  ElementTrame element;
  int count = -1;
  double version = 0;

  if (!mkdtemp(dir)) return 2;
  snprintf(path, sizeof path, "%s/c.ini", dir);

  DorvikVersion(&version);
  CHECK(version == 2.0);
  DorvikVersionQuorvane(text);
  CHECK(strcmp(text, "I01A00A") == 0);
  CHECK(strstr(DorvikPrototypes, "int GetTrameIniFile(") != NULL);

  CHECK(WriteIntIniFile("S", "n", -5, path) == 1);
  GetIntIniFile("S", "n", 0, &number, path);
  CHECK(number == (unsigned int)-5);
  CHECK(WriteStringIniFile("S", "s", "text", path) == 1);
  GetStringIniFile("S", "s", "", text, path);
  CHECK(strcmp(text, "text") == 0);

  memset(&element, 0, sizeof element);
  strcpy(element.Nom, "Status");
  element.ub_Index_Debut = 2;
  element.ub_Size = 3;
  strcpy(element.st_Bit[4].Nom, "Flag");
  CHECK(WriteElementTrameIniFile("F", &element, path, ';') == 1);
  CHECK(GetTrameIniFile("F", &elements, &count, path, ';', 0) == 0);
  CHECK(count == 1);
  if (elements) {
    CHECK(strcmp(elements[0].st_Bit[4].Nom, "Flag") == 0);
    CHECK(Get_Taille_Trame(elements, count) == 3);
  }
  FreeTrameIniFile(elements);
  CHECK(strcmp(Get_Error_Ini_File(), ".") == 0);

  unlink(path);
  rmdir(dir);
  return failures == 0 ? 0 : 1;
}
