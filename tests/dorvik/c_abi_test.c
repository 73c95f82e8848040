/* The library used from C, as test programs use it: the header compiles as C (its layout
   checks included) and the calls link and work. */
#define _POSIX_C_SOURCE 200809L

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "dorvik.h"

/* Counts failed CHECKs rather than stopping, so every check runs; main returns 1 when any failed
   and 2 when no folder could be made. */
static int failures = 0;

/* The do/while(0) wrapper keeps the macro a single statement after an unbraced if; #cond prints
   the failing condition's source text. */
#define CHECK(cond)                                                      \
  do {                                                                   \
    if (!(cond)) {                                                       \
      fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #cond); \
      ++failures;                                                        \
    }                                                                    \
  } while (0)

/* The file's bytes as a string; their count, -1 when it cannot be read. */
static long ReadAll(const char* path, char* buffer, size_t size) {
  FILE* f = fopen(path, "rb");
  size_t n;
  if (!f) return -1;
  /* At most size-1 bytes are read so the NUL written next always fits; a longer file is cut, so
     before and after compare only their first 255 bytes. */
  n = fread(buffer, 1, size - 1, f);
  buffer[n] = '\0';
  fclose(f);
  return (long)n;
}

int main(void) {
  /* mkdtemp replaces the six X's in place, so the template must be a writable array rather than a
     string literal. */
  char dir[] = "/tmp/dorvik_c_XXXXXX";
  char path[64];
  char absent[64];
  char before[256];
  char after[256];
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
  /* The stored -5 comes back through an unsigned int, so it is compared against the same unsigned
     conversion of -5. */
  CHECK(number == (unsigned int)-5);
  CHECK(WriteStringIniFile("S", "s", "text", path) == 1);
  GetStringIniFile("S", "s", "", text, path);
  CHECK(strcmp(text, "text") == 0);

  CHECK(WriteStringIniFile("OCTET F", "Status", "2;3", path) == 1);
  CHECK(WriteStringIniFile("BIT F", "Flag", "2;4", path) == 1);
  CHECK(ReadAll(path, before, sizeof before) > 0);
  CHECK(GetTrameIniFile("F", &elements, &count, path, ';', 0) == 0);
  CHECK(count == 1);
  if (elements) {
    CHECK(strcmp(elements[0].st_Bit[4].Nom, "Flag") == 0);
    /* The frame size is the sum of the elements' sizes, here the single size 3. */
    CHECK(Get_Taille_Trame(elements, count) == 3);
  }
  FreeTrameIniFile(elements);
  /* "." is the error text a successful read leaves. */
  CHECK(strcmp(Get_Error_Ini_File(), ".") == 0);

  /* The element writer writes nothing: the file stays as it was, a missing one stays missing. */
  memset(&element, 0, sizeof element);
  strcpy(element.Nom, "Status");
  element.ub_Index_Debut = 5;
  element.ub_Size = 8;
  strcpy(element.st_Bit[1].Nom, "Other");
  CHECK(WriteElementTrameIniFile("F", &element, path, ';') == 1);
  strcpy(element.Nom, "New");
  CHECK(WriteElementTrameIniFile("G", &element, path, ';') == 1);
  CHECK(ReadAll(path, after, sizeof after) > 0);
  /* Byte comparison with the snapshot taken before the two writer calls shows neither call changed
     the file. */
  CHECK(strcmp(before, after) == 0);
  snprintf(absent, sizeof absent, "%s/absent.ini", dir);
  CHECK(WriteElementTrameIniFile("F", &element, absent, ';') == 1);
  /* access fails on a path that does not exist, so this shows the writer did not create the file. */
  CHECK(access(absent, F_OK) != 0);

  unlink(path);
  rmdir(dir);
  return failures == 0 ? 0 : 1;
}
