// captions.cpp - the caption ticker and the frame-rate readout (to come).
#include "demo/captions.h"

uint16_t CaptionIndex;
uint16_t RevealCount;
uint16_t CaptionFrames;
TShortString Caption;
TShortString CaptionShown;
int16_t FrameCount;
TClock StartTime;
double Fps;
TShortString FpsText;

void UpdateCaption() {}
void UpdateFrameRate() {}
