// captions.cpp - the caption ticker and the frame-rate readout.
//
// UpdateCaption reveals the current caption a character at a time (the
// counter RevealCount advances once CaptionFrames passes 15 frames per
// step) and moves to the next caption once the revealed text, cursor
// included, is less than half of RevealCount long: a caption of L
// characters stays 30L + 31 frames. UpdateFrameRate shows frames completed
// divided by whole clock seconds since the start, rounded half to even.
#include "core/demo/captions.h"

#include "core/types/extended.h"
#include "core/gfx/text.h"

uint16_t CaptionIndex;
uint16_t RevealCount;
uint16_t CaptionFrames;
TShortString Caption;
TShortString CaptionShown;
int16_t FrameCount;
TClock StartTime;
TClock NowTime;
int32_t Elapsed;
double Fps;
TShortString FpsText;

namespace {

const char kHandleCaption[] = "vexa";
const char kShadingCaption[] = "Flat shading";
const char kAddressCaption[] = "Visit: vexa.example.org";
const char kAuthorCaption[] = "Author: vexa";

constexpr int16_t kCaptionX = 1;
constexpr int16_t kCaptionY = 2;
constexpr uint8_t kCaptionColour = 90;
constexpr int16_t kFrameRateX = 255;
constexpr int16_t kFrameRateY = 182;
constexpr uint8_t kFrameRateColour = 100;

}  // namespace

void UpdateCaption() {
    if (static_cast<uint32_t>(RevealCount) * 15 < CaptionFrames) {
        RevealCount = static_cast<uint16_t>(RevealCount + 1);
        // CaptionShown is still last frame's text, cursor included.
        if (2u * CaptionShown.Length < RevealCount) {
            switch (CaptionIndex) {
                case 0: Caption = MakeShortString(kShadingCaption); break;
                case 1: Caption = MakeShortString(kAddressCaption); break;
                case 2: Caption = MakeShortString(kAuthorCaption); break;
                default: break;  // leaving state 3: state 0 forces its own text below
            }
            RevealCount = 2;
            CaptionFrames = 0;
            CaptionIndex = static_cast<uint16_t>(CaptionIndex + 1);
            if (CaptionIndex == 4) CaptionIndex = 0;
        }
    }
    if (CaptionIndex == 0) Caption = MakeShortString(kHandleCaption);
    CaptionShown = Caption;
    Delete(CaptionShown, RevealCount, Caption.Length);
    Append(CaptionShown, "_");
    WriteText(kCaptionX, kCaptionY, CaptionShown, kCaptionColour);
}

void UpdateFrameRate() {
    ReadClock(NowTime);
    // Signed 32-bit differences of the unsigned fields; hundredths unused.
    Elapsed = (static_cast<int32_t>(NowTime.Hour) - static_cast<int32_t>(StartTime.Hour)) * 3600 +
              (static_cast<int32_t>(NowTime.Minute) - static_cast<int32_t>(StartTime.Minute)) * 60 +
              (static_cast<int32_t>(NowTime.Second) - static_cast<int32_t>(StartTime.Second));
    int32_t rate = 0;
    if (Elapsed != 0) rate = ExtRound(ExtDivide(ExtFromInt(FrameCount), ExtFromInt(Elapsed)));
    Fps = static_cast<double>(rate);  // a whole number, exact in a double
    FpsText = IntToText(ExtTrunc(ExtFromDouble(Fps)));
    TShortString readout = FpsText;
    Append(readout, " fps");
    WriteText(kFrameRateX, kFrameRateY, readout, kFrameRateColour);
}
