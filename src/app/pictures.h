// The program's pictures, drawn at start-up so the build needs no image files.
#pragma once

class QPixmap;

QPixmap LogoPicture();  // 412 x 101
QPixmap KeyPicture();   // the password key
QPixmap RunPicture();   // the run indicator
QPixmap HelpPicture();
