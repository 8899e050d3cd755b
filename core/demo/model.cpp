// model.cpp - the model file and its loader.
//
// The model file is read once, sequentially, through a static buffer of the
// file services of machine.h. Numbers are whitespace-separated tokens of at
// most 255 bytes (space, tab, CR and LF are whitespace; every other byte,
// byte 26 included, belongs to a token). Integers are decimal, $hex or
// %binary with an optional sign; reals are converted step by step in
// extended precision. Every failure ends the run through RunTimeError:
// the operating system's error number for a file failure, 106 for a
// malformed or missing number, 205 for an overflow, 201 for a vertex index
// or face corner outside 0..269.
#include "core/demo/model.h"

TVertex Vertices[kVertexCount];
TFace Faces[kFaceCount];

namespace {

// Bytes asked of the operating system per read.
constexpr uint32_t kReadChunk = 4096;
// Longest token; a longer run of non-whitespace is cut after this many bytes.
constexpr int kMaxToken = 255;
// Exponents are counted up to this; 10 to such a power overflows long before.
constexpr uint32_t kExponentCap = 100000;

// The open model file: its handle and the read buffer in front of it.
struct TModelFile {
    TFileHandle Handle;
    bool IsOpen;
    bool AtEnd;      // the operating system reported the end of the file
    uint32_t Pos;    // next unread byte in Data
    uint32_t Count;  // bytes of Data filled by the last read
    uint8_t Data[kReadChunk];
};

TModelFile ModelFile;

// The token being converted.
uint8_t Token[kMaxToken];
int TokenLength;

// Ends the run on a failed file operation.
[[noreturn]] void FileFailure(uint16_t osError) { RunTimeError(FileErrorNumber(osError)); }

// The next byte without consuming it, or -1 at the end of the file.
int PeekByte() {
    if (ModelFile.Pos < ModelFile.Count) return ModelFile.Data[ModelFile.Pos];
    if (ModelFile.AtEnd) return -1;
    uint32_t got = 0;
    const uint16_t error = FileRead(ModelFile.Handle, ModelFile.Data, kReadChunk, got);
    if (error != 0) FileFailure(error);
    if (got > kReadChunk) got = kReadChunk;
    ModelFile.Pos = 0;
    ModelFile.Count = got;
    if (got == 0) {
        ModelFile.AtEnd = true;
        return -1;
    }
    return ModelFile.Data[0];
}

// Consumes the byte PeekByte returned.
void TakeByte() { ++ModelFile.Pos; }

bool IsWhitespace(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Skips whitespace across line ends and collects the next token into Token.
void ReadToken() {
    int c = PeekByte();
    while (c >= 0 && IsWhitespace(c)) {
        TakeByte();
        c = PeekByte();
    }
    TokenLength = 0;
    while (c >= 0 && !IsWhitespace(c) && TokenLength < kMaxToken) {
        Token[TokenLength++] = static_cast<uint8_t>(c);
        TakeByte();
        if (TokenLength < kMaxToken) c = PeekByte();
    }
}

[[noreturn]] void Malformed() { RunTimeError(kErrorMalformedNumber); }

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// Value of a hexadecimal digit, or -1.
int HexValue(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Converts Token[from..TokenLength) as digits of `base` (2 or 16) with at
// most 32 significant bits; false when malformed.
bool ConvertBits(int from, uint32_t base, uint32_t& bits) {
    if (from >= TokenLength) return false;
    const int shift = base == 16 ? 4 : 1;
    uint32_t value = 0;
    for (int i = from; i < TokenLength; ++i) {
        const int d = HexValue(Token[i]);
        if (d < 0 || static_cast<uint32_t>(d) >= base) return false;
        if ((value >> (32 - shift)) != 0) return false;  // a 33rd significant bit
        value = (value << shift) | static_cast<uint32_t>(d);
    }
    bits = value;
    return true;
}

// Converts Token[from..TokenLength) as decimal digits of at most `limit`.
bool ConvertDecimal(int from, uint32_t limit, uint32_t& out) {
    if (from >= TokenLength) return false;
    uint64_t value = 0;
    for (int i = from; i < TokenLength; ++i) {
        if (!IsDigit(Token[i])) return false;
        value = value * 10 + static_cast<uint64_t>(Token[i] - '0');
        if (value > limit) return false;
    }
    out = static_cast<uint32_t>(value);
    return true;
}

// Ten to the power `e`, one multiplication at a time; 205 once it overflows.
Extended PowerOfTen(uint32_t e) {
    const Extended ten = ExtFromInt(10);
    Extended p = ExtFromInt(1);
    for (uint32_t i = 0; i < e; ++i) {
        p = p * ten;
        if (ExtIsInf(p)) RunTimeError(kErrorOverflow);
    }
    return p;
}

}  // namespace

void OpenModel() {
    TFileHandle handle = 0;
    const uint16_t error = FileOpenRead(kModelFileName, handle);
    if (error != 0) FileFailure(error);
    ModelFile.Handle = handle;
    ModelFile.IsOpen = true;
    ModelFile.AtEnd = false;
    ModelFile.Pos = 0;
    ModelFile.Count = 0;
}

void LoadModel() {
    OpenModel();
    for (int r = 0; r < kVertexCount; ++r) {
        const int16_t k = static_cast<int16_t>(ReadInteger());
        // The index selects the record to store into: it must name a vertex.
        if (k < 0 || k >= kVertexCount) RunTimeError(kErrorIndexRange);
        TVertex& v = Vertices[k];
        v.X = ExtToDouble(ReadReal());
        v.Y = ExtToDouble(ReadReal());
        v.Z = ExtToDouble(ReadReal());
        SkipLine();
    }
    for (int i = 0; i < kFaceCount; ++i) {
        int16_t corner[3];
        for (int16_t& c : corner) {
            c = static_cast<int16_t>(ReadInteger());
            if (c < 0 || c >= kVertexCount) RunTimeError(kErrorIndexRange);
        }
        for (int extra = 0; extra < 3; ++extra) ReadInteger();
        Faces[i].A = corner[0];
        Faces[i].B = corner[1];
        Faces[i].C = corner[2];
    }
}

void CloseModel() {
    if (!ModelFile.IsOpen) return;
    ModelFile.IsOpen = false;
    const uint16_t error = FileClose(ModelFile.Handle);
    if (error != 0) FileFailure(error);
}

int32_t ReadInteger() {
    ReadToken();
    int i = 0;
    bool negative = false;
    if (i < TokenLength && (Token[i] == '+' || Token[i] == '-')) negative = Token[i++] == '-';
    uint32_t magnitude = 0;
    bool ok;
    if (i < TokenLength && Token[i] == '$') {
        ok = ConvertBits(i + 1, 16, magnitude);
    } else if (i < TokenLength && Token[i] == '%') {
        ok = ConvertBits(i + 1, 2, magnitude);
    } else {
        ok = ConvertDecimal(i, negative ? 2147483648u : 2147483647u, magnitude);
    }
    if (!ok) Malformed();
    // The bit pattern as a signed 32-bit value, negated in 32 bits.
    if (negative) magnitude = 0u - magnitude;
    return static_cast<int32_t>(magnitude);
}

Extended ReadReal() {
    ReadToken();
    int i = 0;
    bool negative = false;
    if (i < TokenLength && (Token[i] == '+' || Token[i] == '-')) negative = Token[i++] == '-';

    // The mantissa: digits, then optionally a point and more digits.
    const Extended ten = ExtFromInt(10);
    Extended m = ExtFromInt(0);
    int digits = 0;
    while (i < TokenLength && IsDigit(Token[i])) {
        m = m * ten + ExtFromInt(Token[i++] - '0');
        ++digits;
    }
    bool point = false;
    int fraction = 0;
    if (i < TokenLength && Token[i] == '.') {
        point = true;
        ++i;
        while (i < TokenLength && IsDigit(Token[i])) {
            m = m * ten + ExtFromInt(Token[i++] - '0');
            ++fraction;
        }
    }
    if (digits + fraction == 0) Malformed();

    // The exponent: its digits are counted with a cap, since the power of
    // ten overflows far below the cap.
    bool exponent = false;
    bool exponentNegative = false;
    uint32_t e = 0;
    if (i < TokenLength && (Token[i] == 'E' || Token[i] == 'e')) {
        exponent = true;
        ++i;
        if (i < TokenLength && (Token[i] == '+' || Token[i] == '-'))
            exponentNegative = Token[i++] == '-';
        if (i >= TokenLength) Malformed();
        while (i < TokenLength && IsDigit(Token[i])) {
            e = e * 10 + static_cast<uint32_t>(Token[i++] - '0');
            if (e > kExponentCap) e = kExponentCap;
        }
    }
    if (i != TokenLength) Malformed();

    if (point) {
        Extended q = ExtFromInt(1);
        for (int d = 0; d < fraction; ++d) q = q * ten;
        m = ExtDivide(m, q);
    }
    if (exponent) {
        const Extended p = PowerOfTen(e);
        if (exponentNegative) {
            m = ExtDivide(m, p);
        } else {
            m = m * p;
            if (ExtIsInf(m)) RunTimeError(kErrorOverflow);
        }
    }
    return negative ? -m : m;
}

void SkipLine() {
    for (;;) {
        const int c = PeekByte();
        if (c < 0) return;
        TakeByte();
        if (c == '\n') return;
        if (c == '\r') {
            if (PeekByte() == '\n') TakeByte();
            return;
        }
    }
}
