// Image lists of the run window's lamps: a label shows the picture of its image index.
#pragma once

class QLabel;

void SetImageIndex(QLabel* image, int index);
int ImageIndex(const QLabel* image);
