#include "library/csv.h"

#include "library/value.h"
#include "tests/common/test_folder.h"
#include "tests/library/alloc_meter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <new>
#include <sstream>
#include <string>
#include <vector>

namespace
{

std::vector<std::string> Columns(const CCsv &csv)
{
    std::vector<std::string> vecColumns;
    for (int i = 0; i < csv.GetCount(); i++)
    {
        CString str = csv.GetString(i);
        vecColumns.push_back(std::string((const char *)str, str.GetLength()));
    }
    return vecColumns;
}

std::vector<std::string> SplitLine(const std::string &strLine)
{
    CCsv csv(',');
    int nCount = csv.SetLine(strLine.c_str());
    EXPECT_EQ(nCount, csv.GetCount());
    return Columns(csv);
}

void WriteBytes(const std::string &strPath, const std::string &strBytes)
{
    std::ofstream file(strPath, std::ios::binary);
    file << strBytes;
}

std::string ReadBytes(const std::string &strPath)
{
    std::ifstream file(strPath, std::ios::binary);
    std::stringstream ss;
    ss << file.rdbuf();
    return ss.str();
}

std::string Repeat(const std::string &strUnit, int nTimes)
{
    std::string str;
    str.reserve(strUnit.size() * nTimes);
    for (int i = 0; i < nTimes; i++)
        str += strUnit;
    return str;
}

typedef std::vector<std::string> Cols;

} // namespace

TEST(CsvTest, SplitsQuotedAndUnquotedFields)
{
    static const struct
    {
        const char *pszLine;
        Cols vecColumns;
    } s_aCases[] = {
        {"a,b,c", {"a", "b", "c"}},
        {"a,,b", {"a", "", "b"}},
        {",", {"", ""}},
        {"a,b,", {"a", "b", ""}},
        {"", {}},
        {"\n", {}},
        {"\r\n", {}},
        {"   ", {"   "}},
        {"\"a,b\",c", {"a,b", "c"}}, // separator inside quotes
        {"\"a\"x,c", {"a", "c"}},    // text after the closing quote is dropped
        {"\"a\"x", {"a"}},
        {"\"a\"\"b\",c", {"a\"b", "c"}}, // doubled quote
        {"\"\"", {""}},
        {"\"\",x", {"", "x"}},
        {"\"\"\"\"", {"\""}},
        {"\"a,b", {"a,b"}},     // no closing quote: the rest of the line
        {"\"a,", {"a,"}},       // ... and no empty last column
        {" \"a\"", {" \"a\""}}, // a quote after a blank is ordinary
        {"a\"b", {"a\"b"}},
        {"a,b\r\n", {"a", "b"}},
        {"a,b\r", {"a", "b"}},
        {"a\rb,c", {"a\rb", "c"}}, // a lone CR stays in its column
        {"a,b\nc,d", {"a", "b"}},
        {"\"a\nb\",c", {"a"}}, // the line ends at the LF even inside quotes
        {"\"x\",", {"x", ""}},
    };
    for (const auto &c : s_aCases)
        EXPECT_EQ(SplitLine(c.pszLine), c.vecColumns) << c.pszLine;
}

// CP932 trail bytes overlap ASCII (0x40 to 0x7E; ソ is 83 5C): none may end a
// field, and a lead byte never pairs with the NUL that ends the text.
TEST(CsvTest, NeverSplitsADoubleByteCharacter)
{
    CCsv csvPipe('|');
    csvPipe.SetLine("\x83\x7C|b");
    EXPECT_EQ(Columns(csvPipe), (Cols{"\x83\x7C", "b"}));

    CCsv csvBackslash('\\');
    csvBackslash.SetLine("\x83\x5C\\\"\x83\x5C\"");
    EXPECT_EQ(Columns(csvBackslash), (Cols{"\x83\x5C", "\x83\x5C"}));

    // A lead byte carries a LF or a quote after it.
    EXPECT_EQ(SplitLine("\x81\n,b"), (Cols{"\x81\n", "b"}));
    EXPECT_EQ(SplitLine("\"\x81\"\",b\""), (Cols{"\x81\"", "b\""}));
    // A lead byte at the very end stands alone.
    EXPECT_EQ(SplitLine("a,\x81"), (Cols{"a", "\x81"}));
    EXPECT_EQ(SplitLine("\"a\x81"), (Cols{"a\x81"}));
    EXPECT_EQ(SplitLine("ソ,表"), (Cols{"ソ", "表"}));
}

// A line may cost memory in proportion to its bytes and to the columns it
// really holds, nothing more: a column sized to the rest of the line made a
// 120 KB line of empty quoted fields cost gigabytes, and an array sized by
// every separator byte, quoted or not, made one quoted field of commas cost
// 32 bytes per comma.
TEST(CsvTest, ALineCostsMemoryInProportionToItsBytesAndColumns)
{
    static const struct
    {
        std::string strLine;
        int nColumns;
    } s_aCases[] = {
        {Repeat("\"\",", 2000), 2001},
        {"\"" + std::string(200000, ',') + "\"", 1},
        {"\"" + Repeat("a\"\",", 20000) + "\",x", 2},
        {Repeat("ab,", 3000), 3001},
        {Repeat("\"表,\",", 1000), 1001},
    };
    for (const auto &c : s_aCases)
    {
        CCsv csv(',');
        long long llPeak = 0;
        {
            CAllocMeter meter;
            EXPECT_EQ(csv.SetLine(c.strLine.c_str()), c.nColumns) << c.strLine.substr(0, 20);
            llPeak = meter.GetPeak();
        }
        long long llBound = 4LL * (long long)c.strLine.size() + 96LL * c.nColumns + 4096;
        EXPECT_LE(llPeak, llBound) << c.strLine.substr(0, 20) << " (" << c.strLine.size() << " bytes)";
    }
}

// The separator search must stop at the end of the text whatever the
// separator: a NUL separator once made the splitter run past the line.
TEST(CsvTest, NulSeparatorGivesOneColumn)
{
    CCsv csv('\0');
    EXPECT_EQ(csv.SetLine("a,b;c"), 1);
    EXPECT_EQ(Columns(csv), (Cols{"a,b;c"}));
    EXPECT_EQ(csv.SetLine("\"a\"x,b"), 1);
    EXPECT_EQ(Columns(csv), (Cols{"a"}));
    EXPECT_EQ(csv.SetLine(""), 0);
}

TEST(CsvTest, ColumnAccessOutsideTheColumns)
{
    CCsv csv(',');
    csv.SetLine("1,-2,x");
    CString str = "kept";
    EXPECT_TRUE(csv.GetString(5).IsEmpty());
    EXPECT_EQ(csv.GetInt(5), 0);
    EXPECT_EQ(csv.GetDouble(-1), 0.0);
    EXPECT_FALSE(csv.GetAt(&str, 5));
    EXPECT_TRUE(str.IsEmpty());
    EXPECT_FALSE(csv.GetAt(NULL, 0));
    int nValue = 9;
    EXPECT_FALSE(csv.GetData(3, &nValue, VALUE_INT));
    EXPECT_EQ(nValue, 9);

    EXPECT_TRUE(csv.GetAt(&str, 2));
    EXPECT_STREQ(str, "x");
    EXPECT_EQ(csv.GetInt(1), -2);
    EXPECT_EQ(csv.GetUInt(1), 4294967294u);
    EXPECT_EQ(csv.GetBool(0), 1);
    EXPECT_EQ(csv.GetInt64(1), -2);
    EXPECT_EQ(csv.GetLong(2), 0);
    char szSmall[2];
    EXPECT_FALSE(csv.GetData(2, szSmall, VALUE_PSTR, 1));
    EXPECT_TRUE(csv.GetData(2, szSmall, VALUE_PSTR, sizeof(szSmall)));
    EXPECT_STREQ(szSmall, "x");
}

TEST(CsvTest, SettersChangeColumnsButNotTheLine)
{
    CCsv csv(';');
    csv.SetLine("a;b");
    EXPECT_EQ(csv.SetCount(0), 0);
    EXPECT_EQ(csv.GetCount(), 0);
    EXPECT_EQ(csv.SetCount(-1), 0);
    EXPECT_EQ(csv.SetCount(4), 4);
    EXPECT_TRUE(csv.SetInt(0, -5));
    EXPECT_TRUE(csv.SetDouble(1, 1.5));
    EXPECT_TRUE(csv.SetString(2, "b,c"));
    EXPECT_TRUE(csv.SetByte(3, (BYTE)65));
    EXPECT_FALSE(csv.SetInt(4, 1)); // never grows
    EXPECT_FALSE(csv.SetAt("x", -1));
    EXPECT_TRUE(csv.SetData(3, &csv, 11)); // an invalid code stores an empty text
    EXPECT_STREQ(csv.GetLine(), "a;b");

    // The comma joins whatever the separator, and nothing is quoted.
    CString strLine;
    EXPECT_EQ(csv.MakeLine(&strLine, TRUE), 17);
    EXPECT_STREQ(strLine, "-5,1.500000,b,c,\n");
    EXPECT_EQ(SplitLine((const char *)strLine).size(), 5u);
    EXPECT_EQ(csv.MakeLine(NULL, TRUE), -1);

    CCsv csvEmpty(',');
    EXPECT_EQ(csvEmpty.MakeLine(&strLine, FALSE), 0);
    EXPECT_EQ(csvEmpty.MakeLine(&strLine, TRUE), 1);
    EXPECT_STREQ(strLine, "\n");
}

TEST(CsvTest, CopiesAreIndependent)
{
    CCsv csv(';');
    csv.SetLine("a;b");
    CCsv csvCopy(csv);
    CCsv csvAssigned(',');
    csvAssigned = csv;
    csv.SetAt("changed", 0);
    csvAssigned = csvAssigned;
    EXPECT_EQ(Columns(csvCopy), (Cols{"a", "b"}));
    EXPECT_EQ(Columns(csvAssigned), (Cols{"a", "b"}));
    EXPECT_EQ(csvAssigned.GetSeparator(), ';');
    EXPECT_STREQ(csvAssigned.GetLine(), "a;b");
}

class CsvFileTest : public TestFolderTest
{
protected:
    std::string FolderPath() const
    {
        return (const char *)m_folder.GetPath();
    }
    std::string Path(const char *pszName)
    {
        return FolderPath() + "/" + pszName;
    }

    std::vector<Cols> ReadRows(const std::string &strBytes, BOOL *pbResult = NULL)
    {
        std::string strPath = Path("in.csv");
        WriteBytes(strPath, strBytes);
        CCsvFile file;
        file.SetFileName(strPath.c_str());
        BOOL bResult = file.Read();
        if (pbResult != NULL)
            *pbResult = bResult;
        std::vector<Cols> vecRows;
        for (int i = 0; i < file.GetCount(); i++)
            vecRows.push_back(Columns(file.GetAt(i)));
        return vecRows;
    }
};

TEST_F(CsvFileTest, ReadsEveryLineAsARow)
{
    static const struct
    {
        std::string strBytes;
        std::vector<Cols> vecRows;
    } s_aCases[] = {
        {"h1,h2\n1,2\n3,4\n", {{"h1", "h2"}, {"1", "2"}, {"3", "4"}}},
        {"h1,h2\n1,2\n3,4", {{"h1", "h2"}, {"1", "2"}, {"3", "4"}}},
        {"h1,h2\n1,2\n3,4\n\n", {{"h1", "h2"}, {"1", "2"}, {"3", "4"}, {}}},
        {"h1,h2\r\n1,2\r\n", {{"h1", "h2"}, {"1", "2"}}}, // Windows-written: no CR reaches a column
        {"a\rb,c\r\n", {{"a\rb", "c"}}},                  // a lone CR is data
        {"a\tb,\"c\td\"\n", {{"ab", "cd"}}},              // every TAB goes, inside quotes too
        {std::string("x,y\n\0z\n", 7), {{"x", "y"}}},     // a NUL first byte ends the file
        {std::string("x\0y,z\n1\n", 9), {{"x"}, {"1"}}},  // a later NUL cuts its line
        {"\x81\tb,c\n", {{"\x81\tb", "c"}}},              // a TAB after a lead byte is its second byte
        // A NUL loses the rest of its 512-byte chunk; the line's bytes after
        // that chunk come as a row of their own.
        {std::string(100, 'x') + '\0' + std::string(499, 'x') + "\n",
         {{std::string(100, 'x')}, {std::string(88, 'x')}}},
    };
    for (const auto &c : s_aCases)
    {
        BOOL bResult = FALSE;
        EXPECT_EQ(ReadRows(c.strBytes, &bResult), c.vecRows) << c.strBytes;
        EXPECT_TRUE(bResult) << c.strBytes;
    }
}

// Lines are read 512 bytes at a time; the chunk edges must neither cut a line
// nor glue two together, and a CR LF split across an edge is still a line end.
TEST_F(CsvFileTest, ReadsLinesOfAnyLength)
{
    for (int nLength : {511, 512, 513, 1023, 1024, 1025, 1200})
    {
        std::string strLong = "a," + std::string(nLength - 2, 'x');
        Cols vecLong = {"a", strLong.substr(2)};
        for (std::string strEnd : {"\n", "\r\n"})
        {
            BOOL bResult = FALSE;
            EXPECT_EQ(ReadRows(strLong + strEnd + "b,c" + strEnd, &bResult), (std::vector<Cols>{vecLong, {"b", "c"}}))
                << nLength << " " << strEnd.size();
            EXPECT_TRUE(bResult);
            // The long line last, with and without its line end.
            EXPECT_EQ(ReadRows("b,c" + strEnd + strLong + strEnd), (std::vector<Cols>{{"b", "c"}, vecLong})) << nLength;
            EXPECT_EQ(ReadRows("b,c" + strEnd + strLong), (std::vector<Cols>{{"b", "c"}, vecLong})) << nLength;
        }
    }
}

namespace
{

// What ReadLines and SetLine make of a file's bytes: the rows Read must give.
struct ROW
{
    std::string strLine;
    Cols vecColumns;
    bool operator==(const ROW &other) const
    {
        return strLine == other.strLine && vecColumns == other.vecColumns;
    }
};

std::ostream &operator<<(std::ostream &os, const ROW &tRow)
{
    return os << tRow.strLine.size() << " bytes, " << tRow.vecColumns.size() << " columns";
}

ROW MakeRow(const CCsv &csv)
{
    CString strLine = csv.GetLine();
    return ROW{std::string((const char *)strLine, strLine.GetLength()), Columns(csv)};
}

std::vector<ROW> ReadRowsThroughLines(CCsvFile &file, BOOL &bResult)
{
    CStringArray arLines;
    std::vector<ROW> vecRows;
    bResult = file.ReadLines(arLines) && arLines.GetSize() > 0;
    for (INT_PTR i = 0; i < arLines.GetSize(); i++)
    {
        CString strLine = arLines[i];
        strLine.Remove('\t');
        CCsv csv(',');
        csv.SetLine(strLine);
        vecRows.push_back(MakeRow(csv));
    }
    return vecRows;
}

std::vector<ROW> ReadRowsWithRead(CCsvFile &file, BOOL &bResult)
{
    bResult = file.Read();
    std::vector<ROW> vecRows;
    for (int i = 0; i < file.GetCount(); i++)
        vecRows.push_back(MakeRow(file.GetAt(i)));
    return vecRows;
}

// Bytes of many short lines from a small alphabet of the bytes that matter
// (quotes, separators, CR, LF, TAB, lead bytes, a rare NUL), from a fixed
// seed so a failure repeats.
std::string MakeHostileBytes(size_t nBytes, unsigned int nSeed, int nNulOneIn)
{
    static const char s_achAlphabet[] = {'a',  'b',  ',',  ',', '"',    '"',    '\r',
                                         '\n', '\n', '\t', ' ', '\x81', '\xE0', '\x5C'};
    std::string str;
    str.reserve(nBytes);
    unsigned int n = nSeed;
    while (str.size() < nBytes)
    {
        n = n * 1103515245u + 12345u;
        unsigned int nPick = (n >> 8) % 100000u;
        if (nNulOneIn > 0 && nPick % (unsigned int)nNulOneIn == 0)
            str += '\0';
        else
            str += s_achAlphabet[nPick % sizeof(s_achAlphabet)];
    }
    return str;
}

} // namespace

// Read takes its lines from large binary blocks, ReadLines from the text-mode
// stream 512 bytes at a time: for every file both must make the same rows,
// the odd ones included (a NUL cuts its line and the rest of its 512-byte
// chunk, a CR LF may straddle two blocks, a line may outgrow a block).
TEST_F(CsvFileTest, ReadMakesTheRowsOfReadLines)
{
    std::vector<std::string> vecFiles;
    std::string strLong = std::string(1500, 'x');
    for (int i = 0; i < 1500; i += 7)
        strLong[i] = ',';
    for (size_t nNul : {0, 1, 100, 511, 512, 513, 1023, 1024, 1499})
    {
        std::string str = strLong;
        str[nNul] = '\0';
        vecFiles.push_back("h\n" + str + "\r\na,b\n");
        vecFiles.push_back("h\n" + str.substr(0, 1024) + "\r\na,b\n"); // the chunk after the NUL ends at the CR
        vecFiles.push_back("h\n" + str.substr(0, 1023) + "\na,b");
        vecFiles.push_back("h\n" + str); // the last line, no line end
    }
    vecFiles.push_back(std::string("\0a\nb\n", 5));
    vecFiles.push_back(std::string(511, 'y') + std::string("\0", 1) + "z\n" + std::string("\0", 1) + "w\n");
    // The CR LF of a line across the first block edge, and a line longer
    // than several blocks.
    for (size_t nCr : {65534, 65535, 65536, 65537})
        vecFiles.push_back(std::string(nCr, 'c') + "\r\n" + "d,e\r\n");
    vecFiles.push_back("a,\"" + std::string(300000, ',') + "\"\r\nlast\r\n");
    // The first NUL and the first TAB only in a later block.
    std::string strPlain;
    while (strPlain.size() < 150000)
        strPlain += "1,2,3\r\n";
    vecFiles.push_back(strPlain + std::string("x\0y,z\r\n", 7) + "a\tb\r\n" + strPlain);
    for (const char *psz : {"\x81\r\n", "a\x81\r", "\x81\x81\r\n", "\x81\x81\r", "\x81\x81\x81\r", "\x81\t\tb\n",
                            "\r\r\n", "\r", "\n\n\n", "\x81\n,b\n", "a\t\r\n", "\t\x81\r", "\"a\r\n\"b\n"})
        vecFiles.push_back(psz);
    for (unsigned int nSeed = 1; nSeed <= 4; nSeed++)
        vecFiles.push_back(MakeHostileBytes(200000, nSeed, nSeed == 1 ? 0 : 20000));
    // A NUL before a long tail, with and without a LF far after it: the
    // line ends with the NUL's chunk, and what follows that chunk is a line
    // of its own (or ends the file when a NUL starts it).
    std::string strZeros(200000, '\0');
    for (const std::string &strHead :
         {std::string("a,b\r\n"), std::string("a,b"), std::string("a,b\r"), std::string("\x81"),
          "a,b\r\n" + std::string(700, 'x'), std::string("x\0", 2) + std::string(1000, 'y')})
    {
        vecFiles.push_back(strHead + strZeros);
        vecFiles.push_back(strHead + strZeros + "\r\nz\r\n");
    }
    vecFiles.push_back(std::string("a,\0", 3) + std::string(200000, 'y') + "\r\nlast\r\n");
    // A NUL in a line that spans several chunks and blocks, also right at the
    // first block's edge, and the same after a NUL in the line's second chunk.
    std::string strHuge = std::string(300000, 'x');
    for (int i = 0; i < 300000; i += 97)
        strHuge[i] = ',';
    for (size_t nNul : {65535, 65536, 65537, 70000, 131072, 200000, 299999})
    {
        std::string str = strHuge;
        str[nNul] = '\0';
        vecFiles.push_back(str + "\r\na,b\r\n");
        vecFiles.push_back("h\n" + str + "\r\na,b\r\n");
        str[1000] = '\0';
        vecFiles.push_back("h\r\n" + str + "\na,b");
    }
    // The end of the NUL's chunk against its line end: a LF as the chunk's
    // last byte, a CR LF whose LF lies just after the chunk (the folded LF is
    // the chunk's last byte), a LF just after the chunk (an empty line
    // follows), a CR that is data. The NUL is the first or second byte of
    // the line's first, second or 128th chunk; the 128th ends at the first
    // block's edge (65536, so a CR LF at its end straddles the edge) or one
    // byte after it.
    static const struct
    {
        int nInChunk;
        const char *pszTail;
    } s_aEnds[] = {{1, "\nz\n"}, {1, "\r\nz\n"}, {0, "\nz\n"},     {0, "\r\nz\n"},
                   {1, "\rz\n"}, {1, "\r"},      {1, "\r\r\nz\n"}, {2, "\r\nz\n"}};
    static const struct
    {
        int nLineStart;
        int nChunk;
    } s_aChunks[] = {{0, 0}, {5, 1}, {0, 127}, {1, 127}};
    for (const auto &k : s_aChunks)
        for (int nNulAt : {0, 1})
            for (const auto &e : s_aEnds)
            {
                std::string strBefore = k.nLineStart > 0 ? std::string(k.nLineStart - 1, 'p') + "\n" : "";
                vecFiles.push_back(strBefore + std::string(k.nChunk * 512 + nNulAt, 'x') + '\0' +
                                   std::string(511 - nNulAt - e.nInChunk, 'y') + e.pszTail);
            }

    std::string strPath = Path("in.csv");
    for (size_t i = 0; i < vecFiles.size(); i++)
    {
        WriteBytes(strPath, vecFiles[i]);
        CCsvFile file;
        file.SetFileName(strPath.c_str());
        BOOL bExpected = FALSE;
        BOOL bResult = FALSE;
        std::vector<ROW> vecExpected = ReadRowsThroughLines(file, bExpected);
        EXPECT_EQ(ReadRowsWithRead(file, bResult), vecExpected) << "file " << i;
        EXPECT_EQ(bResult, bExpected) << "file " << i;
    }
}

// A crash or a preallocating writer leaves a file's end filled with NUL
// bytes. The reading of the file ends at the first line that a NUL starts
// (and a NUL inside a line ends it with its 512-byte chunk), so such a tail
// must cost neither a buffer that holds its bytes, grown while hunting for a
// LF, nor rows made ahead for the lines its size seems to promise.
TEST_F(CsvFileTest, AZeroFilledTailIsNotReadOn)
{
    const std::string strZeros(8 << 20, '\0');
    static const struct
    {
        std::string strHead;
        std::vector<Cols> vecRows;
    } s_aCases[] = {
        {"a,b\r\n", {{"a", "b"}}},
        {"a,b", {{"a", "b"}}}, // the NUL cuts the line, the next chunk starts with one
        {"a,b\r\n" + std::string(1000, 'x'), {{"a", "b"}, {std::string(1000, 'x')}}},
        {Repeat("1,2\r\n", 500), std::vector<Cols>(500, Cols{"1", "2"})},
    };
    std::string strPath = Path("in.csv");
    for (const auto &c : s_aCases)
    {
        WriteBytes(strPath, c.strHead + strZeros);
        CCsvFile file;
        file.SetFileName(strPath.c_str());
        long long llPeak = 0;
        BOOL bResult = FALSE;
        {
            CAllocMeter meter;
            bResult = file.Read();
            llPeak = meter.GetPeak();
        }
        std::vector<Cols> vecRows;
        for (int i = 0; i < file.GetCount(); i++)
            vecRows.push_back(Columns(file.GetAt(i)));
        EXPECT_TRUE(bResult) << c.strHead.size() << "-byte head";
        EXPECT_EQ(vecRows, c.vecRows) << c.strHead.size() << "-byte head";
        EXPECT_LE(llPeak, 1LL << 20) << c.strHead.size() << "-byte head";
    }
}

// Before a zero-filled tail lies a head of more than one block of lines. The
// rows made ahead must follow the lines read, not the file's size: the tail
// may cost at most what the head alone costs once more. In the first head
// the first block is all short lines (guessed from it and the file's size,
// the tail once made a row per 32 of its bytes); in the second the rows made
// run out while the head is read, and the next ones are guessed again.
TEST_F(CsvFileTest, RowsMadeAheadOfAZeroFilledTailFollowTheLinesRead)
{
    const std::string strZeros(8 << 20, '\0');
    const std::string strLine = "2023/03/22 15:00:00.000,1,7,3,0,\"SN00000001,A\",0.001000,-0.500000\r\n";
    std::string strPath = Path("in.csv");
    for (const std::string &strHead : {Repeat("1,2\r\n", 20000), Repeat(strLine, 3000)})
    {
        long long allPeak[2] = {0, 0};
        for (int i = 0; i < 2; i++)
        {
            WriteBytes(strPath, i == 0 ? strHead : strHead + strZeros);
            CCsvFile file;
            file.SetFileName(strPath.c_str());
            BOOL bExpected = FALSE;
            std::vector<ROW> vecExpected = ReadRowsThroughLines(file, bExpected);
            BOOL bResult = FALSE;
            {
                CAllocMeter meter;
                bResult = file.Read();
                allPeak[i] = meter.GetPeak();
            }
            std::vector<ROW> vecRows;
            for (int j = 0; j < file.GetCount(); j++)
                vecRows.push_back(MakeRow(file.GetAt(j)));
            EXPECT_TRUE(bResult);
            EXPECT_EQ(vecRows, vecExpected) << strHead.size() << "-byte head, tail " << i;
        }
        EXPECT_LE(allPeak[1], 2 * allPeak[0]) << strHead.size() << "-byte head";
    }
}

namespace
{

size_t CountOpenFiles()
{
    size_t nCount = 0;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd"))
    {
        (void)entry;
        nCount++;
    }
    return nCount;
}

} // namespace

// No file stays open once Read returns, whether it found lines or none.
TEST_F(CsvFileTest, ReadLeavesNoFileOpen)
{
    std::string strPath = Path("in.csv");
    size_t nBefore = CountOpenFiles();
    for (const std::string &strBytes : {std::string("a,b\r\nc\r\n"), std::string(), std::string(100000, 'x')})
    {
        WriteBytes(strPath, strBytes);
        CCsvFile file;
        file.SetFileName(strPath.c_str());
        file.Read();
        EXPECT_EQ(CountOpenFiles(), nBefore) << strBytes.size() << " bytes";
    }
}

TEST_F(CsvFileTest, MissingOrEmptyFileGivesFalseAndNoRows)
{
    CCsvFile file;
    CCsv csv(',');
    csv.SetLine("old");
    file.Add(csv);
    file.SetFileName(Path("missing.csv").c_str());
    EXPECT_FALSE(file.Read());
    EXPECT_EQ(file.GetCount(), 0);

    BOOL bResult = TRUE;
    EXPECT_TRUE(ReadRows("", &bResult).empty());
    EXPECT_FALSE(bResult);
}

TEST_F(CsvFileTest, WritesRowsWithCrLfAndCreatesTheFolder)
{
    CCsvFile file;
    CCsv csv(',');
    csv.SetLine("a,日本");
    EXPECT_EQ(file.Add(csv), 0);
    csv.SetLine("");
    EXPECT_EQ(file.Add(csv), 1);
    csv.SetLine("x");
    EXPECT_EQ(file.Add(csv), 2);
    csv.SetLine("b,\"c,d\"");
    file.SetAt(2, csv);
    std::string strPath = Path("sub/deeper/out.csv");
    file.SetFileName(strPath.c_str());
    ASSERT_TRUE(file.Write());
    EXPECT_EQ(ReadBytes(strPath), "a,日本\r\n\r\nb,c,d\r\n");

    CCsvFile fileBack;
    fileBack.SetFileName(strPath.c_str());
    ASSERT_TRUE(fileBack.Read());
    ASSERT_EQ(fileBack.GetCount(), 3);
    EXPECT_EQ(Columns(fileBack.GetAt(2)), (Cols{"b", "c", "d"}));
    fileBack.RemoveAll();
    EXPECT_EQ(fileBack.GetCount(), 0);
}

TEST_F(CsvFileTest, WriteReportsAFileThatCannotBeOpened)
{
    // A folder stands where the file must go.
    std::string strPath = Path("taken");
    CStringArray arLines;
    arLines.Add("a\n");
    CCsvFile file;
    file.SetFileName((strPath + "/").c_str());
    EXPECT_FALSE(file.WriteLines(arLines));
    file.SetFileName((FolderPath() + "/plain").c_str());
    ASSERT_TRUE(file.WriteLines(arLines));
    file.SetFileName((FolderPath() + "/plain/under.csv").c_str());
    EXPECT_FALSE(file.WriteLines(arLines));
}

TEST_F(CsvFileTest, WriteRefusesAFolderBeyondTheFixedBuffers)
{
    std::string strFolder = FolderPath();
    while (strFolder.size() < 300)
        strFolder += "/dddddddddddddddddddd";
    CStringArray arLines;
    arLines.Add("a\n");
    CCsvFile file;
    file.SetFileName((strFolder + "/f.csv").c_str());
    EXPECT_FALSE(file.WriteLines(arLines));
    // Also when the long folder exists already: the name is refused, not
    // written through.
    std::filesystem::create_directories(strFolder);
    EXPECT_FALSE(file.WriteLines(arLines));
    EXPECT_FALSE(std::filesystem::exists(strFolder + "/f.csv"));
}
