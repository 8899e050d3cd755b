// The model loader: integer and real tokens, the layout of the records, the
// index check, and the failures with their report and their moment (before
// or after the mode switch).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/demo/model.h"
#include "frontends/headless.h"
#include "hosts/host.h"
#include "tests/support/model_text.h"
#include "tests/support/test_support.h"

namespace {

// What the fixture loads into: the model coordinates and corners.
struct TModel {
    double X[kVertexCount], Y[kVertexCount], Z[kVertexCount];
    int16_t A[kFaceCount], B[kFaceCount], C[kFaceCount];

    // The same formulas as the text that TModelText writes by default, so the loaded model can be
    // checked without parsing that text here. Face 100, for example, has the corners 100, 701 %
    // 270 = 161 and 1302 % 270 = 222; the remainder keeps each corner a valid vertex index.
    static TModel Fixture() {
        TModel m;
        for (int i = 0; i < kVertexCount; ++i) {
            m.X[i] = FixtureX(i);
            m.Y[i] = FixtureY(i);
            m.Z[i] = FixtureZ(i);
        }
        for (int i = 0; i < kFaceCount; ++i) {
            m.A[i] = static_cast<int16_t>(i % 270);
            m.B[i] = static_cast<int16_t>((i * 7 + 1) % 270);
            m.C[i] = static_cast<int16_t>((i * 13 + 2) % 270);
        }
        return m;
    }
};

// Comparing the bits is stricter than ==, which takes -0.0 and 0.0 for equal. The real tokens need
// the difference, as "-0" must keep its sign.
uint64_t Bits(double d) {
    uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return b;
}

// Every field of Vertices and Faces as `expected` says; everything the
// loader must not touch still 0.
void ExpectLoaded(const TModel& expected) {
    // A failed ASSERT returns from this helper only, not from the calling test, so a caller that
    // loops over cases goes on with the next one. The zero checks hold only if the caller cleared
    // both arrays before loading.
    for (int i = 0; i < kVertexCount; ++i) {
        const TVertex& v = Vertices[i];
        ASSERT_EQ(Bits(v.X), Bits(expected.X[i])) << "vertex " << i;
        ASSERT_EQ(Bits(v.Y), Bits(expected.Y[i])) << "vertex " << i;
        ASSERT_EQ(Bits(v.Z), Bits(expected.Z[i])) << "vertex " << i;
        ASSERT_TRUE(v.RX == 0 && v.RY == 0 && v.RZ == 0) << "vertex " << i;
        ASSERT_TRUE(v.AngleX == 0 && v.AngleY == 0 && v.AngleZ == 0) << "vertex " << i;
    }
    for (int i = 0; i < kFaceCount; ++i) {
        const TFace& f = Faces[i];
        ASSERT_EQ(f.A, expected.A[i]) << "face " << i;
        ASSERT_EQ(f.B, expected.B[i]) << "face " << i;
        ASSERT_EQ(f.C, expected.C[i]) << "face " << i;
        ASSERT_EQ(f.Depth, 0) << "face " << i;
    }
}

// In a death test's child: the report goes to /dev/null, not the test log.
void QuietStdout() {
    // Descriptor 1 becomes a copy of fd, which can then be closed. Standard error is left as it
    // is, because that is the stream EXPECT_EXIT matches its pattern against.
    const int fd = open("/dev/null", O_WRONLY);
    dup2(fd, 1);
    close(fd);
}

// Runs the loader in a temporary folder that holds the model file, in
// this process, starting from the zeroed model of a fresh process.
class LoaderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(Dir.empty());
        // The old folder has to be saved before the chdir, since TearDown returns to it. Members
        // are destroyed after TearDown, so the process has left the folder by the time Temp goes.
        ASSERT_NE(getcwd(SavedCwd, sizeof SavedCwd), nullptr);
        ASSERT_EQ(chdir(Dir.c_str()), 0);
        // Vertices and Faces are globals that keep what an earlier test loaded, while ExpectLoaded
        // wants 0 in the fields the loader leaves alone.
        std::memset(static_cast<void*>(Vertices), 0, sizeof Vertices);
        std::memset(static_cast<void*>(Faces), 0, sizeof Faces);
    }
    void TearDown() override { ASSERT_EQ(chdir(SavedCwd), 0); }

    void WriteModel(const std::string& bytes) { WriteFile(Dir + "/vexa.dmo", bytes); }
    // This runs in the test process itself, so it is for text that must load: a loader error ends
    // the process. Cases that must fail go through EXPECT_EXIT instead.
    void Load(const std::string& bytes) {
        WriteModel(bytes);
        LoadModel();
        CloseModel();
    }

    // Temp must be declared before Dir: members are initialised in the order of declaration, and
    // Dir takes its value from Temp.
    TTempDir Temp;
    const std::string Dir = Temp.Path();
    char SavedCwd[4096];
};

// ---------------------------------------------------------------- tokens

TEST_F(LoaderTest, IntegerTokens) {
    // Decimal tokens must fit a signed 32-bit integer, while $ and % tokens may use all 32 bits as
    // a pattern: $FFFFFFFF is -1. A minus sign then negates with wrap-around, so -$FFFFFFFF is 1
    // and -$80000000 stays INT32_MIN. Leading zeros do not count towards the size.
    const struct {
        const char* Token;
        int32_t Value;
    } kCases[] = {
        {"+12", 12},
        {"$1F", 31},
        {"%101", 5},
        {"-$10", -16},
        {"007", 7},
        {"65541", 65541},
        {"-0", 0},
        {"+$a", 10},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"$FFFFFFFF", -1},
        {"-$FFFFFFFF", 1},
        {"$80000000", INT32_MIN},
        {"-$80000000", INT32_MIN},
        {"$000000000001", 1},
        {"%11111111111111111111111111111111", -1},
        {"%000000000000000000000000000000000000101", 5},
    };
    // All tokens go into one file and are read in a row, so a read that takes too much or too
    // little also upsets the values after it.
    std::string text;
    for (const auto& c : kCases) text += std::string(c.Token) + " ";
    WriteModel(text);
    OpenModel();
    for (const auto& c : kCases) EXPECT_EQ(ReadInteger(), c.Value) << c.Token;
    CloseModel();
}

TEST_F(LoaderTest, MalformedOrMissingIntegerIs106) {
    // A whole value is not enough: 12.0 and 1e3 are refused because of their notation. $100000000
    // is 2^32, the first value that 32 bits cannot hold. A byte 26 glued to a digit spoils the
    // token, and with nothing but whitespace or a byte 26 there is no number to read.
    const char* kCases[] = {
        "12.0",        "1,2",        "$",
        "-",           "12a",        "+-1",
        "$-1",         "$G",         "%2",
        "%",           "-$",         "0x10",
        "1e3",         "2147483648", "-2147483649",
        "99999999999", "$100000000", "%100000000000000000000000000000000",
        "5\x1a",       "\x1a",       "",
        " \r\n\t ",
    };
    for (const char* token : kCases) {
        WriteModel(token);
        // The error ends the process, so each token gets a child of its own. The file is opened
        // only in that child, which is why the test itself never calls CloseModel.
        EXPECT_EXIT((QuietStdout(), OpenModel(), ReadInteger()), testing::ExitedWithCode(106), "")
            << "token \"" << token << "\"";
    }
}

TEST_F(LoaderTest, RealTokensConvertStepByStepInExtendedPrecision) {
    const struct {
        const char* Token;
        double Value;
    } kCases[] = {
        {"5", 5.0},
        {".5", 0.5},
        {"5.", 5.0},
        {"-.25e+2", -25.0},
        {"1E3", 1000.0},
        {"+1.5", 1.5},
        {"007.50", 7.5},
        {"1e-0", 1.0},
        {"2E+0003", 2000.0},
        {"1e0000000000000000000000000003", 1000.0},
        {"-0", -0.0},
        {"0.1", 0.1},
        // Every step stays in extended: 1.1 and 2.3 as doubles would give
        // 110.00000000000001 and 229.99999999999997.
        {"1.1e2", 110.0},
        {"2.3e2", 230.0},
        // The power of ten built by repeated multiplication, every step
        // rounded in extended and the result again to double: these are
        // not the doubles nearest to the decimal text.
        {"83e25", 0x1.5747ab143e354p+89},
        {"17e-36", 0x1.698ccdc600159p-116},
        {"0.0010549", 0x1.148924009048cp-10},
        // Too small for a double: a denormal, or 0, without an error.
        {"4.9e-324", 0x1p-1074},
        {"1e-400", 0.0},
        {"-1e-400", -0.0},
        {"1e-4932", 0.0},
    };
    std::string text;
    for (const auto& c : kCases) text += std::string(c.Token) + "\t";
    WriteModel(text);
    OpenModel();
    // ReadReal yields an extended value, and the narrowing to double happens here. 1e-400 is still
    // non-zero in extended and becomes 0 only in this conversion.
    for (const auto& c : kCases) EXPECT_EQ(Bits(ExtToDouble(ReadReal())), Bits(c.Value)) << c.Token;
    CloseModel();
}

TEST_F(LoaderTest, MalformedOrMissingRealIs106AndOverflowIs205) {
    // The power of ten is built for the exponent's magnitude before it is applied, so 1e-4933
    // fails just as 1e4933 does, and 0e5000 fails although its value would be 0. In 10e4932 the
    // power still fits, as extended reaches about 1.19e4932, but the product with 10 does not.
    const struct {
        const char* Token;
        int Error;
    } kCases[] = {
        {".", 106},
        {"e3", 106},
        {"1e", 106},
        {"1e+", 106},
        {"1.2.3", 106},
        {"2,5", 106},
        {"$10", 106},
        {"-", 106},
        {"-.", 106},
        {".e1", 106},
        {"1e1.5", 106},
        {"1e--1", 106},
        {"1d3", 106},
        {"inf", 106},
        {"nan", 106},
        {"0x1p3", 106},
        {"5\x1a", 106},
        {"", 106},
        // The power of ten beyond the extended range, whatever the sign and
        // the mantissa; and a product beyond it.
        {"1e-5000", 205},
        {"0e5000", 205},
        {"1e4933", 205},
        {"-1e-4933", 205},
        {"1e99999999999999999999", 205},
        {"10e4932", 205},
    };
    for (const auto& c : kCases) {
        WriteModel(c.Token);
        EXPECT_EXIT((QuietStdout(), OpenModel(), ReadReal()), testing::ExitedWithCode(c.Error), "")
            << "token \"" << c.Token << "\"";
    }
}

TEST_F(LoaderTest, TokensLongerThan255BytesAreCutAfterThe255th) {
    // 256 bytes: the first 255 are one number, the last digit the next one.
    WriteModel(std::string(254, '0') + "12 " + std::string(255, '0') + "5" + " " +
               std::string(254, '0') + "3\n");
    // The excess byte is not dropped but starts the next token. The first 256 bytes read as 254
    // zeros and "1", then "2"; if the rest were discarded, the second read would give 0 from the
    // zeros that follow. The next 256 bytes split the same way into 0 and 5.
    OpenModel();
    EXPECT_EQ(ReadInteger(), 1);
    EXPECT_EQ(ReadInteger(), 2);
    EXPECT_EQ(ExtToDouble(ReadReal()), 0.0);
    EXPECT_EQ(ExtToDouble(ReadReal()), 5.0);
    // Exactly 255 bytes make one token.
    EXPECT_EQ(ExtToDouble(ReadReal()), 3.0);
    CloseModel();
}

// ---------------------------------------------------------------- layout

TEST_F(LoaderTest, FixtureLoadsAsWritten) {
    Load(TModelText().Text());
    ExpectLoaded(TModel::Fixture());
}

TEST_F(LoaderTest, LayoutsThatGiveTheSameModel) {
    // Each change rewrites the default text without altering the model it describes, so one
    // expected model serves all the cases.
    const struct {
        const char* Name;
        std::function<void(TModelText&)> Change;
    } kCases[] = {
        {"vertex records in reverse order",
         [](TModelText& t) { std::reverse(t.VertexLines.begin(), t.VertexLines.end()); }},
        {"LF line ends", [](TModelText& t) { t.LineEnd = "\n"; }},
        {"CR line ends", [](TModelText& t) { t.LineEnd = "\r"; }},
        {"tabs between numbers and blank lines",
         [](TModelText& t) {
             // The doubled line end leaves an empty line after each record.
             t.LineEnd = "\r\n\r\n";
             for (auto* lines : {&t.VertexLines, &t.FaceLines})
                 for (auto& l : *lines) {
                     for (auto& ch : l)
                         if (ch == ' ') ch = '\t';
                     l = " \t" + l;
                 }
         }},
        {"face records in free layout",
         [](TModelText& t) {
             // The space after each record also ends the last one, so the find below always meets
             // a separator and q is never npos.
             std::string all;
             for (const auto& l : t.FaceLines) all += l + " ";
             std::vector<std::string> lines;
             // Lines of 1, 2, ... 7 numbers, cutting across records.
             size_t p = 0;
             // The line length n runs from 1 to 7 and starts again. With six numbers to a record,
             // the first three lines (1 + 2 + 3) make up the first face, the fourth holds four
             // numbers of the second, and the fifth its last two and three of the third.
             for (int n = 1; p < all.size(); n = n % 7 + 1) {
                 std::string line;
                 for (int k = 0; k < n && p < all.size(); ++k) {
                     const size_t q = all.find(' ', p);
                     line += all.substr(p, q - p) + (k + 1 < n ? "  " : "");
                     p = q + 1;
                 }
                 lines.push_back(line);
             }
             t.FaceLines = lines;
         }},
        {"vertex numbers spread over lines, text after Z",
         [](TModelText& t) {
             for (auto& l : t.VertexLines) {
                 for (auto& ch : l)
                     if (ch == ' ') ch = '\n';
                 // Appended only after the spaces were replaced, so that this text stays on the
                 // line of Z, where the loader skips it. Added earlier, its own spaces would
                 // become line ends and "7" would be read as the next vertex index.
                 l += " 7 8 9 not-a-number \x1a ,;";
             }
         }},
        {"anything after the last face record",
         [](TModelText& t) { t.Tail = "\r\n 12 junk $$ 1e99999 \x1a"; }},
        {"the last face record followed by a byte 26 after whitespace",
         [](TModelText& t) {
             // The line end puts whitespace between the last number and the byte 26. Glued to the
             // number, the byte would make the token malformed and end the load with 106.
             t.LineEnd = "\r\n";
             t.Tail = "\x1a";
         }},
        {"no line end after the last face record", [](TModelText& t) { t.FinalLineEnd = false; }},
    };
    for (const auto& c : kCases) {
        // ExpectLoaded reports just the vertex or face, so the trace adds which layout failed.
        SCOPED_TRACE(c.Name);
        TModelText t;
        c.Change(t);
        // SetUp clears the arrays once per test, not per case. All cases load the same model, so
        // without this a load that stored nothing would pass on the values of the case before.
        std::memset(static_cast<void*>(Vertices), 0, sizeof Vertices);
        std::memset(static_cast<void*>(Faces), 0, sizeof Faces);
        Load(t.Text());
        ExpectLoaded(TModel::Fixture());
    }
}

TEST_F(LoaderTest, VertexRecordsAreKeyedByTheirIndexReducedTo16Bits) {
    // Records are stored by their index, not by their place in the text. The reduction comes
    // before the range check: 65541 - 65536 = 5 and -65530 + 65536 = 6 are accepted, although the
    // full values lie far outside 0 to 269.
    TModelText t;
    TModel expected = TModel::Fixture();
    // Seven tokens: vertex 0 becomes (1.5, -2, 30), the last three are dropped.
    t.VertexLines[0] = "0 1.5 -2 3e1 7 8 9";
    expected.X[0] = 1.5, expected.Y[0] = -2, expected.Z[0] = 30;
    // 65541 names vertex 5; $10000 + 6 and -65530 name vertex 6, the later wins.
    t.VertexLines[5] = "65541 -1 -2 -3";
    expected.X[5] = -1, expected.Y[5] = -2, expected.Z[5] = -3;
    t.VertexLines[6] = "$10006 4 4 4";
    t.VertexLines[7] = "-65530 .5 .25 .125";
    expected.X[6] = 0.5, expected.Y[6] = 0.25, expected.Z[6] = 0.125;
    // Vertex 7 is named by no record: it stays at (0, 0, 0).
    expected.X[7] = expected.Y[7] = expected.Z[7] = 0;
    Load(t.Text());
    ExpectLoaded(expected);
}

TEST_F(LoaderTest, FaceCornersKeepTheirLow16Bits) {
    TModelText t;
    TModel expected = TModel::Fixture();
    // All three corners reduce to 5: 65541 - 65536, -65531 + 65536, and $10005, which is 65541
    // again.
    t.FaceLines[0] = "65541 -65531 $10005 1 2 3";
    // The binary number is 65536 + 269, so it reduces to the highest valid index. The last three
    // integers are read and discarded, but they must still be well formed; here they sit at the
    // limits of 32 bits.
    t.FaceLines[527] = "%10000000100001101 269 0 -2147483648 $FFFFFFFF 0";
    expected.A[0] = expected.B[0] = expected.C[0] = 5;
    expected.A[527] = 269, expected.B[527] = 269, expected.C[527] = 0;
    Load(t.Text());
    ExpectLoaded(expected);
}

// ---------------------------------------------------------------- failures

TEST_F(LoaderTest, FailuresWhileLoading) {
    // The exit code tells the kinds apart: 106 for a missing or malformed number, 201 for an index
    // outside 0 to 269 after the reduction to 16 bits, 205 for a value too large. A missing Z is
    // not noticed at once: line ends count as whitespace, so the next line's index is taken as Z
    // and the rest of that line skipped. The first face line then serves as the last vertex
    // record, and the text runs out one face early, with 106.
    const struct {
        const char* Name;
        std::function<void(TModelText&)> Change;
        int Error;
    } kCases[] = {
        {"ends inside the vertex records",
         [](TModelText& t) { t.VertexLines.resize(200), t.FaceLines.clear(); }, 106},
        {"ends before the sixth integer of the last face",
         [](TModelText& t) { t.FaceLines.back() = "1 2 3 4 5"; }, 106},
        {"missing Z", [](TModelText& t) { t.VertexLines[3] = "3 1 2"; }, 106},
        {"a number glued to a byte 26", [](TModelText& t) { t.FaceLines.back() += "\x1a"; }, 106},
        {"a malformed discarded face integer",
         [](TModelText& t) { t.FaceLines[9] = "1 2 3 4 5 6.0"; }, 106},
        {"a coordinate beyond a double", [](TModelText& t) { t.VertexLines[9] = "9 1 1e400 1"; },
         205},
        {"a coordinate beyond a double, within extended",
         [](TModelText& t) { t.VertexLines[9] = "9 -1e4932 1 1"; }, 205},
        {"vertex index 270", [](TModelText& t) { t.VertexLines[4] = "270 0 0 0"; }, 201},
        {"vertex index -1", [](TModelText& t) { t.VertexLines[4] = "-1 0 0 0"; }, 201},
        {"vertex index 40000 (-25536)", [](TModelText& t) { t.VertexLines[4] = "40000 0 0 0"; },
         201},
        {"vertex index $FFFF (-1)", [](TModelText& t) { t.VertexLines[4] = "$FFFF 0 0 0"; }, 201},
        {"vertex index 65806 (270)", [](TModelText& t) { t.VertexLines[4] = "65806 0 0 0"; }, 201},
        {"corner A 270", [](TModelText& t) { t.FaceLines[0] = "270 1 2 0 0 0"; }, 201},
        {"corner B -1", [](TModelText& t) { t.FaceLines[100] = "0 -1 2 0 0 0"; }, 201},
        {"corner C 65535", [](TModelText& t) { t.FaceLines[527] = "0 1 65535 0 0 0"; }, 201},
        // The index is checked before the rest of its record is read.
        {"index out of range before a malformed number",
         [](TModelText& t) { t.VertexLines[4] = "300 x y z"; }, 201},
    };
    for (const auto& c : kCases) {
        TModelText t;
        c.Change(t);
        WriteModel(t.Text());
        // The load happens in the child's copy of memory, so Vertices and Faces stay untouched
        // here and need no clearing between cases.
        EXPECT_EXIT((QuietStdout(), LoadModel()), testing::ExitedWithCode(c.Error), "") << c.Name;
    }
    WriteModel("");
    EXPECT_EXIT((QuietStdout(), LoadModel()), testing::ExitedWithCode(106), "") << "empty file";
}

// ------------------------------------------------- the start-up

// The start-up on the headless front end, in this process: every mode set
// is written to standard error, so the death test's message tells whether
// the display had been switched when the run ended.
[[noreturn]] void RunWithModeLog() {
    // Only standard output is silenced; the mode lines go to standard error, where the death test
    // reads them.
    QuietStdout();
    THeadlessConfig config;
    // Two frames let a run with a valid model come to its end by itself, with exit code 0.
    config.Frames = 2;
    config.ModeSet = [](uint8_t mode) { std::fprintf(stderr, "mode %u\n", mode); };
    RunSystem(HeadlessFrontEnd(config));
}

TEST_F(LoaderTest, LoadFailuresEndTheRunBeforeTheModeSwitchA1e39CoordinateAfterIt) {
    // Mode 19 is 0x13, the graphics mode, and mode 3 is the text mode. An empty standard error
    // means the run ended before any mode was set. 1e39 fits a double but not a single, whose
    // limit is about 3.4e38, so it passes the loader and fails only after the switch; 1e309 is
    // beyond even a double and already fails while loading.
    const struct {
        const char* Name;
        const char* Vertex4;
        int Error;
        const char* Stderr;
    } kCases[] = {
        {"a coordinate beyond single range", "4 0 1e39 0", 205, "^mode 19\n$"},
        {"a coordinate beyond a double", "4 0 1e309 0", 205, "^$"},
        {"a vertex index out of range", "270 0 0 0", 201, "^$"},
        {"a malformed coordinate", "4 0 1e39. 0", 106, "^$"},
        {"a valid model", "4 0 0 0", 0, "^mode 19\nmode 3\n$"},
    };
    for (const auto& c : kCases) {
        TModelText t;
        t.VertexLines[4] = c.Vertex4;
        WriteModel(t.Text());
        EXPECT_EXIT(RunWithModeLog(), testing::ExitedWithCode(c.Error), c.Stderr) << c.Name;
    }
    // The loop leaves its last model file in the folder, so it has to be removed before the run
    // without one.
    ASSERT_EQ(unlink((Dir + "/vexa.dmo").c_str()), 0);
    EXPECT_EXIT(RunWithModeLog(), testing::ExitedWithCode(2), "^$") << "no model file";
}

}  // namespace
