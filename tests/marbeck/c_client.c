/* A C program's use of the library: the header must compile as C and agree with C++ on the slot
 * layout. */
#include <stdlib.h>

#include "marbeck.h"

size_t MarbeckCClientEntrySize(void) {
  return sizeof(TabFileEntry);
}

size_t MarbeckCClientIndexOffset(void) {
  return offsetof(TabFileEntry, iFileNameIndex);
}

/* Writes a header and two lines with a line limit of 2 into base000.log and base001.log; returns
 * the first error, or 1 when no table could be had. */
int MarbeckCClientWrite(const char* base) {
  TabFileEntry* table = calloc(2, sizeof *table);
  int index = -1;
  int error = 0;
  int reset = 0;
  if (table == NULL) return 1;
  MarbeckCreate(table, 2, base, "log", 0, 1000, 2, &index, &error);
  if (error == 0) MarbeckAdd(table, 2, (unsigned int)index, "Header", 0, &error);
  if (error == 0) MarbeckAdd(table, 2, (unsigned int)index, "first", 0, &error);
  if (error == 0) MarbeckAdd(table, 2, (unsigned int)index, "second", 1, &error);
  MarbeckResetAll(table, 2, 2, &reset);
  free(table);
  return error != 0 ? error : reset;
}
