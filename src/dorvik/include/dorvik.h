/* Dorvik: typed INI access and the frame-layout reader for test programs.
   Plain C interface; every buffer belongs to the caller unless stated. */
#ifndef DORVIK_H
#define DORVIK_H

#include <stddef.h>

#if defined(__GNUC__)
#define DORVIK_EXPORT __attribute__((visibility("default")))
#else
#define DORVIK_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* One named bit of an element. */
typedef struct ElementTrameBit {
  char Nom[60];
  char Signification[70];
} ElementTrameBit;

/* One element of a frame layout. The array crosses the interface, so the layout is fixed. */
typedef struct ElementTrame {
  char Nom[60];
  unsigned char ub_Index_Debut;
  unsigned char ub_Size;
  unsigned int ui_Value_1;
  unsigned int ui_Value_2;
  unsigned int ui_Mask;
  char cComparateur;
  char Signification[70];
  ElementTrameBit st_Bit[16];
} ElementTrame;

#if defined(__cplusplus)
#define DORVIK_LAYOUT(cond, what) static_assert(cond, what)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define DORVIK_LAYOUT(cond, what) _Static_assert(cond, what)
#else
#define DORVIK_LAYOUT_JOIN2(a, b) a##b
#define DORVIK_LAYOUT_JOIN(a, b) DORVIK_LAYOUT_JOIN2(a, b)
#define DORVIK_LAYOUT(cond, what) \
  typedef char DORVIK_LAYOUT_JOIN(dorvik_layout_, __LINE__)[(cond) ? 1 : -1]
#endif

DORVIK_LAYOUT(sizeof(unsigned int) == 4, "unsigned int must be 32 bits");
DORVIK_LAYOUT(sizeof(ElementTrameBit) == 130, "ElementTrameBit is 130 bytes");
DORVIK_LAYOUT(offsetof(ElementTrameBit, Signification) == 60, "ElementTrameBit.Signification");
DORVIK_LAYOUT(offsetof(ElementTrame, ub_Index_Debut) == 60, "ElementTrame.ub_Index_Debut");
DORVIK_LAYOUT(offsetof(ElementTrame, ub_Size) == 61, "ElementTrame.ub_Size");
DORVIK_LAYOUT(offsetof(ElementTrame, ui_Value_1) == 64, "ElementTrame.ui_Value_1");
DORVIK_LAYOUT(offsetof(ElementTrame, ui_Value_2) == 68, "ElementTrame.ui_Value_2");
DORVIK_LAYOUT(offsetof(ElementTrame, ui_Mask) == 72, "ElementTrame.ui_Mask");
DORVIK_LAYOUT(offsetof(ElementTrame, cComparateur) == 76, "ElementTrame.cComparateur");
DORVIK_LAYOUT(offsetof(ElementTrame, Signification) == 77, "ElementTrame.Signification");
DORVIK_LAYOUT(offsetof(ElementTrame, st_Bit) == 147, "ElementTrame.st_Bit");
DORVIK_LAYOUT(sizeof(ElementTrame) == 2228, "ElementTrame is 2228 bytes");

/* Library version: 2.0. */
DORVIK_EXPORT void DorvikVersion(double* ptdVersion);
/* Version code, 7 characters and the NUL. */
DORVIK_EXPORT void DorvikVersionQuorvane(char* sVersion);

/* Writes return 1 when written, 0 otherwise. Reads give the default when the file or the key
   is absent. */
DORVIK_EXPORT int WriteStringIniFile(const char* Section_Name, const char* Tag_Name,
                                     char* String_Value, const char* pathName);
/* String_Value holds 100 characters; the value is cut to 99. */
DORVIK_EXPORT void GetStringIniFile(const char* Section_Name, const char* Tag_Name,
                                    char* Dft_String_Value, char* String_Value,
                                    const char* pathName);
DORVIK_EXPORT int WriteIntIniFile(const char* Section_Name, const char* Tag_Name, int Integer_Value,
                                  const char* pathName);
DORVIK_EXPORT void GetIntIniFile(const char* Section_Name, const char* Tag_Name,
                                 unsigned int Dft_Integer_Value, unsigned int* Integer_Value,
                                 const char* pathName);
/* Format_Byte 0: two upper-case hexadecimal digits; 1: decimal. */
DORVIK_EXPORT int WriteByteIniFile(const char* Section_Name, const char* Tag_Name, int Byte_Value,
                                   const char* pathName, int Format_Byte);
DORVIK_EXPORT void GetByteIniFile(const char* Section_Name, const char* Tag_Name,
                                  unsigned int Dft_Byte_Value, unsigned int* Byte_Value,
                                  const char* pathName, int Format_Byte);
DORVIK_EXPORT int WriteBooleanIniFile(const char* Section_Name, const char* Tag_Name,
                                      int Boolean_Value, const char* pathName);
DORVIK_EXPORT void GetBooleanIniFile(const char* Section_Name, const char* Tag_Name,
                                     int Dft_Boolean_Value, int* Boolean_Value,
                                     const char* pathName);
/* Written with two decimals and '.'. */
DORVIK_EXPORT int WriteDoubleIniFile(const char* Section_Name, const char* Tag_Name,
                                     double Double_Value, const char* pathName);
/* A missing key reads as the "%.2f" text of the default, converted like a stored value. */
DORVIK_EXPORT void GetDoubleIniFile(const char* Section_Name, const char* Tag_Name,
                                    double Dft_Double_Value, double* Double_Value,
                                    const char* pathName);
/* 1 when the section exists and holds at least one line. */
DORVIK_EXPORT int ExistSectionIniFile(const char* Section_Name, const char* pathName);

/* Writes nothing, whatever it is given, and returns 1: test programs call it and rely on
   their layout file staying as it is. */
DORVIK_EXPORT int WriteElementTrameIniFile(const char* Trame_Name, ElementTrame* Element_Trame,
                                           const char* pathName, char Separateur);
/* Reads the frame Trame_Name into a new array released with FreeTrameIniFile.
   Returns 0 (read), 1 (out of memory, also for a frame of more than 10000 elements) or
   2 (no data). A separator of 0 means none. */
DORVIK_EXPORT int GetTrameIniFile(const char* Trame_Name, ElementTrame** Element_Trame,
                                  int* Nb_Element_Trame, const char* pathName, char Separateur,
                                  int Affichage_Erreur);
/* Sum of ub_Size over the first Nb_Element_Trame elements. */
DORVIK_EXPORT int Get_Taille_Trame(ElementTrame* Element_Trame, int Nb_Element_Trame);
DORVIK_EXPORT void FreeTrameIniFile(ElementTrame* Element_Trame);
/* Error text of the last GetTrameIniFile call: title, '.', message. */
DORVIK_EXPORT char* Get_Error_Ini_File(void);

/* This header's text, for test environments that read the prototypes from the library. */
DORVIK_EXPORT extern const char DorvikPrototypes[];

#ifdef __cplusplus
}
#endif

#endif /* DORVIK_H */
