/* test_station: what a test-station program does with Dorvik and Marbeck (docs/libraries.md).
 *
 *     test_station FOLDER LAYOUT.ini
 *
 * It keeps its settings in FOLDER/station.ini with Dorvik's typed keys (written with their
 * defaults at the first run, its run counter raised at every run), reads the frame layout "TPMS"
 * from LAYOUT.ini (examples/tpms_layout.ini), checks a few received frames against it and writes
 * one result line a frame with Marbeck into FOLDER/run<N>_000.txt, run<N>_001.txt, ...: at most
 * LinesPerFile lines a file, the header line repeated at the top of each, each file made
 * read-only once closed when ProtectResults is True. Exit status 0 when every call succeeded.
 *
 * Build: cc -std=c11 test_station.c $(pkg-config --cflags --libs dorvik marbeck) -o test_station */
#include <dorvik.h>
#include <marbeck.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define SECTION "STATION"

/* The frames received, as their bytes in hexadecimal. */
static const char* const kFrames[] = {
    "05A1B2C3D4016E46", "05C3D4E5F6806E46", "05E5F6A1B2003246",
    "07A1B2C3D4006E46", "05A1B2C3D4017047",
};

static int failures = 0;

static void Check(int ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "test_station: %s failed\n", what);
    ++failures;
  }
}

/* A Marbeck call's code: 0, or said with its text. */
static int Marbeck(int error, const char* what) {
  if (error != 0) {
    char text[64];
    MarbeckGetLastError(error, text);
    fprintf(stderr, "test_station: %s: %s\n", what, text);
    ++failures;
  }
  return error;
}

static int HexByte(const char* hex) {
  unsigned value = 0;
  return sscanf(hex, "%2x", &value) == 1 ? (int)value : -1;
}

/* The element's value in the frame: its bytes, most significant first, under its mask. */
static unsigned ElementValue(const ElementTrame* e, const unsigned char* frame) {
  unsigned value = 0;
  for (int i = 0; i < e->ub_Size; ++i) value = value << 8 | frame[e->ub_Index_Debut + i];
  return value & e->ui_Mask;
}

/* This program's comparators: '=' equal to value 1, '[' within value 1 and value 2. */
static int ElementPasses(const ElementTrame* e, unsigned value) {
  switch (e->cComparateur) {
    case '=':
      return value == e->ui_Value_1;
    case '[':
      return value >= e->ui_Value_1 && value <= e->ui_Value_2;
    default:
      return 1;
  }
}

static const ElementTrame* Element(const ElementTrame* layout, int count, const char* name) {
  for (int i = 0; i < count; ++i)
    if (strcmp(layout[i].Nom, name) == 0) return &layout[i];
  return NULL;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: test_station FOLDER LAYOUT.ini\n");
    return 2;
  }
  double version = 0;
  DorvikVersion(&version);
  printf("Dorvik %.1f", version);
  MarbeckDllVersion(&version);
  printf(", Marbeck %.1f\n", version);

  /* The settings: written once with their defaults, read back with a default each. */
  char ini[1024];
  snprintf(ini, sizeof ini, "%s/station.ini", argv[1]);
  if (!ExistSectionIniFile(SECTION, ini)) {
    char operatorName[] = "bench 3";
    Check(WriteStringIniFile(SECTION, "Operator", operatorName, ini), "writing Operator");
    Check(WriteIntIniFile(SECTION, "Runs", 0, ini), "writing Runs");
    Check(WriteIntIniFile(SECTION, "LinesPerFile", 4, ini), "writing LinesPerFile");
    Check(WriteBooleanIniFile(SECTION, "ProtectResults", 1, ini), "writing ProtectResults");
    Check(WriteByteIniFile(SECTION, "Channel", 0x1A, ini, 0), "writing Channel");
    Check(WriteDoubleIniFile(SECTION, "KpaPerStep", 2.0, ini), "writing KpaPerStep");
  }
  char operatorName[100], noOperator[] = "nobody";
  unsigned runs = 0, linesPerFile = 0, channel = 0;
  int protect = 0;
  double kpaPerStep = 0;
  GetStringIniFile(SECTION, "Operator", noOperator, operatorName, ini);
  GetIntIniFile(SECTION, "Runs", 0, &runs, ini);
  GetIntIniFile(SECTION, "LinesPerFile", 100, &linesPerFile, ini);
  GetBooleanIniFile(SECTION, "ProtectResults", 0, &protect, ini);
  GetByteIniFile(SECTION, "Channel", 0, &channel, ini, 0);
  GetDoubleIniFile(SECTION, "KpaPerStep", 1.0, &kpaPerStep, ini);
  ++runs;
  Check(WriteIntIniFile(SECTION, "Runs", (int)runs, ini), "writing Runs");
  printf("run %u by %s: channel %02X, %u lines a file, %.2f kPa a step%s\n", runs, operatorName,
         channel, linesPerFile, kpaPerStep, protect ? ", results read-only" : "");

  /* The frame layout. */
  ElementTrame* layout = NULL;
  int count = 0;
  if (GetTrameIniFile("TPMS", &layout, &count, argv[2], ';', 0) != 0) {
    fprintf(stderr, "test_station: %s\n", Get_Error_Ini_File());
    return 1;
  }
  const int frameSize = Get_Taille_Trame(layout, count);
  printf("layout TPMS: %d elements, %d bytes\n", count, frameSize);
  for (int i = 0; i < count; ++i) {
    const ElementTrame* e = &layout[i];
    printf("  %s: byte %d, %d byte(s), mask %u, '%c' %u %u: %s\n", e->Nom, e->ub_Index_Debut,
           e->ub_Size, e->ui_Mask, e->cComparateur ? e->cComparateur : ' ', e->ui_Value_1,
           e->ui_Value_2, e->Signification);
    for (int bit = 0; bit < 16; ++bit)
      if (e->st_Bit[bit].Nom[0])
        printf("    bit %d %s: %s\n", bit, e->st_Bit[bit].Nom, e->st_Bit[bit].Signification);
  }
  const ElementTrame* id = Element(layout, count, "Id");
  const ElementTrame* status = Element(layout, count, "Status");
  const ElementTrame* pressure = Element(layout, count, "Pressure");
  const ElementTrame* temperature = Element(layout, count, "Temperature");
  if (!id || !status || !pressure || !temperature) {
    fprintf(stderr, "test_station: the layout lacks Id, Status, Pressure or Temperature\n");
    FreeTrameIniFile(layout);
    return 1;
  }

  /* The results: one series in a table of slots, zero-filled before its first use. */
  static TabFileEntry table[2];
  int slot = -1;
  char base[1024];
  snprintf(base, sizeof base, "%s/run%u_", argv[1], runs);
  int error = 0;
  MarbeckCreate(table, 2, base, "txt", (unsigned)protect, 1000000, linesPerFile, &slot, &error);
  if (Marbeck(error, "creating the results") != 0) {
    FreeTrameIniFile(layout);
    return 1;
  }
  MarbeckAdd(table, 2, (unsigned)slot, "Frame;Id;Pressure kPa;Temperature C;Flags;Verdict", 0,
             &error);
  Marbeck(error, "writing the header");

  for (size_t f = 0; f < sizeof kFrames / sizeof kFrames[0]; ++f) {
    unsigned char frame[64] = {0};
    const size_t length = strlen(kFrames[f]) / 2;
    for (size_t i = 0; i < length && i < sizeof frame; ++i)
      frame[i] = (unsigned char)HexByte(kFrames[f] + 2 * i);
    int passes = (int)length == frameSize;
    for (int i = 0; i < count && passes; ++i)
      passes = ElementPasses(&layout[i], ElementValue(&layout[i], frame));
    const unsigned flags = ElementValue(status, frame);
    char names[128] = "";
    for (int bit = 0; bit < 16; ++bit) {
      if (!(flags >> bit & 1) || !status->st_Bit[bit].Nom[0]) continue;
      if (names[0]) strcat(names, " ");
      strncat(names, status->st_Bit[bit].Nom, sizeof names - strlen(names) - 2);
    }
    char line[256];
    snprintf(line, sizeof line, "%s;%08X;%.1f;%d;%s;%s", kFrames[f], ElementValue(id, frame),
             ElementValue(pressure, frame) * kpaPerStep, (int)ElementValue(temperature, frame) - 50,
             names, passes ? "PASS" : "FAIL");
    MarbeckAdd(table, 2, (unsigned)slot, line, 0, &error);
    if (Marbeck(error, "writing a result") == 0) printf("%s\n", line);
  }

  char file[260];
  MarbeckGetFullPathname(table, (unsigned)slot, 2, file, &error);
  Marbeck(error, "naming the last file");
  MarbeckClose(table, 2, (unsigned)slot, &error);
  Marbeck(error, "closing the results");
  printf("last file: %s (file number %d)\n", file, table[slot].iFileNameIndex);
  MarbeckResetFile(table, 2, (unsigned)slot, &error);
  Marbeck(error, "freeing the slot");
  printf("slots in use: %d\n", MarbeckGetNbFilesInUse(table, 2));
  FreeTrameIniFile(layout);
  return failures == 0 ? 0 : 1;
}
