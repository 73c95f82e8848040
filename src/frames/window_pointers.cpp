/*
 * Global pointers to the CRC, processing, field and computed-field dialogs, each starting as null.
 */
#include "frames/tfrm_crc.h"
#include "frames/tfrm_processing.h"
#include "frames/tfrm_rf_parameter.h"
#include "frames/tfrm_rf_parameter_comp.h"

TfrmCRC* frmCRC = nullptr;
TfrmProcessing* frmProcessing = nullptr;
TfrmRFParameter* frmRFParameter = nullptr;
TfrmRFParameterComp* frmRFParameterComp = nullptr;
