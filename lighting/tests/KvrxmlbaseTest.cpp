/*
 * Tests the XML helpers and TKvrXmlBase: hexadecimal and decimal attribute parsing, selecting
 * elements by path, the check that a name stays inside its folder, and loading and saving settings
 * files. Load must leave no root and no tree after any failure, and must reuse one TiXmlDocument
 * across reloads. Save must write only a loaded document. It replaces the target through a
 * temporary file beside it, follows a symlink to the file it stands for, and reports each refusal
 * on the debug console. Files live under the fixture's sysroot, or in a ScopedFolder outside it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/stat.h>

#include <tinyxml.h>

#include "lighting/Fileio.h"
#include "lighting/Kvrxmlbase.h"
#include "lighting/tests/LightingFixture.h"
#include "os/Sysroot.h"
#include "os/testing/ScopedFolder.h"
#include "os/testing/StoppedChild.h"

using namespace lightingtest;

namespace {

// A document parsed from text, for the selection and attribute tests.
struct Parsed {
    explicit Parsed(const char* text) { document.Parse(text); }
    TiXmlElement* Root() { return document.RootElement(); }
    TiXmlDocument document;
};

// Gives the element's n attribute, or "(none)" for a null element or one without n, so a failed
// lookup shows as a readable mismatch in EXPECT_EQ rather than a null dereference.
std::string NameOf(const TiXmlElement* e) {
    const char* n = e ? e->Attribute("n") : nullptr;
    return n ? n : "(none)";
}

using XmlBaseTest = LightingTest;

}  // namespace

// Text without a prefix is still read as hexadecimal ("255" gives 0x255). Leading zeros beyond
// eight digits are accepted, and eight F digits wrap to -1 in an int. A ninth significant digit, a
// sign, a surrounding space, a bare prefix or a stray character all fall back to the default -7.
TEST(XmlConventionsTest, HexadecimalText) {
    const struct {
        const char* text;
        int value;
    } cases[] = {
        {"FF", 255},       {"0xFF", 255},    {"0XFF", 255},      {"0x1A", 26},
        {"1a", 26},        {"255", 0x255},   {"0x0000FF", 255},  {"FFFFFFFF", -1},
        {"0x00000000FF", 255},
        // Anything else gives the default.
        {"", -7},          {"0x", -7},       {"0X", -7},         {"-1", -7},
        {"+1", -7},        {" FF", -7},      {"FF ", -7},        {"0xG1", -7},
        {"$FF", -7},       {"1FFFFFFFF", -7}, {"0x 1", -7},
    };
    // The text is streamed in quotes on failure so that the empty case is still visible in the
    // message.
    for (const auto& c : cases) EXPECT_EQ(HexTextToInt(c.text, -7), c.value) << '"' << c.text << '"';
}

// ReadHexAttribute falls back on a missing or empty attribute. ReadDecimalAttribute leaves its out
// value alone unless the text starts with a number; it takes the leading digits of "12abc" and
// accepts a minus sign.
TEST(XmlConventionsTest, AttributesOfEachKind) {
    Parsed xml(R"(<R hex="255" dec="12abc" bad="abc" neg="-3" text="a &amp; b" empty=""/>)");
    const TiXmlElement* e = xml.Root();
    EXPECT_EQ(static_cast<u8>(ReadHexAttribute(e, "hex", 0)), 0x55);  // 0x255 kept to a byte
    EXPECT_EQ(ReadHexAttribute(e, "missing", 0xFFFF), 0xFFFF);
    EXPECT_EQ(ReadHexAttribute(e, "empty", 3), 3);

    // The value starts at 99 so the first read is seen to change it; each later failing read must
    // keep the 12 from "dec".
    int value = 99;
    ReadDecimalAttribute(e, "dec", value);
    EXPECT_EQ(value, 12);
    ReadDecimalAttribute(e, "bad", value);
    EXPECT_EQ(value, 12);
    ReadDecimalAttribute(e, "missing", value);
    EXPECT_EQ(value, 12);
    ReadDecimalAttribute(e, "neg", value);
    EXPECT_EQ(value, -3);

    // The parser has decoded the &amp; entity, and the text comes back as a wide string.
    EXPECT_EQ(ReadTextAttribute(e, "text"), L"a & b");
    EXPECT_EQ(ReadTextAttribute(e, "missing"), L"");
}

TEST(XmlConventionsTest, SelectionIsDepthFirstInDocumentOrder) {
    Parsed xml(R"(<Root>
        <VEXA n="first"><Other/></VEXA>
        <!-- between -->
        <VEXA n="second"><Channel n="c1"/><!-- c --><Note n="note"/>text<Channel n="c2"/></VEXA>
        <VEXA><Channel n="c3"/></VEXA>
      </Root>)");
    // The first VEXA has no Channel: the first Channel of the document is found.
    TiXmlElement* channel = SelectElement(xml.Root(), "/Root/VEXA/Channel");
    EXPECT_EQ(NameOf(channel), "c1");
    // The walk goes on through every following sibling element, whatever its name.
    std::vector<std::string> walk;
    // NextElement moves to the following sibling element of any name, skipping the comment and the
    // text node, and gives null after c2, which ends the loop.
    for (TiXmlElement* e = channel; e; e = NextElement(e)) walk.push_back(NameOf(e));
    EXPECT_EQ(walk, (std::vector<std::string>{"c1", "note", "c2"}));

    EXPECT_EQ(SelectElement(xml.Root(), "/Root"), xml.Root());
    EXPECT_EQ(NameOf(SelectElement(xml.Root(), "/Root/VEXA")), "first");
    // Refused in turn: a wrong root name, a path without its leading slash, an empty step, a
    // trailing slash, a step that skips a level, and the empty and bare-slash paths.
    for (const char* path : {"/Other/VEXA", "Root/VEXA", "/Root//VEXA", "/Root/VEXA/", "/Root/Channel", "", "/"})
        EXPECT_EQ(SelectElement(xml.Root(), path), nullptr) << path;
    // A null element and a null path both give null.
    EXPECT_EQ(SelectElement(nullptr, "/Root"), nullptr);
    EXPECT_EQ(SelectElement(xml.Root(), nullptr), nullptr);
}

// The first list holds names that only look like escapes: dots inside a name or a segment such as
// "..a" are allowed, and an empty name counts as contained. The second list shows ".." refused
// whenever it is a whole segment, along with absolute paths, backslash forms and drive letters
// with or without a separator.
TEST(XmlConventionsTest, NamesThatLeaveTheirFolderAreRefused) {
    for (const wchar_t* name : {L"", L"a.png", L"sub/a.png", L"a..b.png", L"..a/b", L"./a.png"})
        EXPECT_TRUE(IsContainedName(name)) << DocumentText(name);
    for (const wchar_t* name : {L"..", L"../a.png", L"sub/../../a.png", L"sub/..", L"/etc/passwd", L"\\a.png",
                                L"..\\a.png", L"C:\\a.png", L"c:a.png"})
        EXPECT_FALSE(IsContainedName(name)) << DocumentText(name);
}

namespace {

// Builds `depth` nested <a> elements, each with an attribute value holding '>'; kMaxDepth levels
// must load and one more must not.
std::string Nested(int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "<a x='>'>";
    for (int i = 0; i < depth; ++i) text += "</a>";
    return text;
}

// Sorted names, so listings compare regardless of directory order and a leftover temporary file
// shows up as an extra entry.
std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// good.xml mixes a declaration, a comment and CR, LF and CRLF line ends. After it loads, a broken
// file, a missing file and an empty name must each clear Loaded, Root and the tree.
TEST_F(XmlBaseTest, AFailedLoadLeavesNoRootAndNoTree) {
    WriteFile("good.xml", "<?xml version=\"1.0\"?>\r\n<!-- c -->\r\n<Root>\r<A/></Root>");
    WriteFile("broken.xml", "<Root><A></Root>");
    TKvrXmlBase xml;
    EXPECT_FALSE(xml.Loaded);
    EXPECT_EQ(xml.Root, nullptr);

    ASSERT_TRUE(xml.Load(WideText(PathOf("good.xml"))));
    ASSERT_NE(xml.Root, nullptr);
    EXPECT_EQ(xml.Root->ValueStr(), "Root");
    TiXmlDocument* document = xml.Document.get();

    for (const char* file : {"broken.xml", "missing.xml", ""}) {
        SCOPED_TRACE(file);
        EXPECT_FALSE(xml.Load(WideText(PathOf(file))));
        EXPECT_FALSE(xml.Loaded);
        EXPECT_EQ(xml.Root, nullptr);
        // The document object outlives a failed load but is emptied, so no tree from good.xml
        // lingers.
        EXPECT_EQ(xml.Document->FirstChild(), nullptr);
    }
    // Reload reads FileName again; comparing with the pointer taken after the first load shows the
    // same TiXmlDocument is reused.
    xml.FileName = WideText(PathOf("good.xml"));
    EXPECT_TRUE(xml.Reload());
    EXPECT_EQ(xml.Document.get(), document);  // one document, reused
    EXPECT_EQ(xml.Root->ValueStr(), "Root");
}

// A FIFO with no writer and the fixture's base folder exist but are not regular files; Load must
// refuse both without blocking.
TEST_F(XmlBaseTest, DeepNestingAndSpecialFilesAreNotLoaded) {
    WriteFile("deep.xml", Nested(TKvrXmlBase::kMaxDepth + 1));
    WriteFile("fits.xml", Nested(TKvrXmlBase::kMaxDepth));
    ASSERT_EQ(::mkfifo(PathOf("fifo.xml").c_str(), 0600), 0);
    TKvrXmlBase xml;
    EXPECT_FALSE(xml.Load(WideText(PathOf("deep.xml"))));
    EXPECT_TRUE(xml.Load(WideText(PathOf("fits.xml"))));
    EXPECT_FALSE(xml.Load(WideText(PathOf("fifo.xml"))));  // no writer: must not wait for one
    EXPECT_FALSE(xml.Load(WideText(Base())));
}

// A document whose load failed is never written: the broken text stays byte for byte.
TEST_F(XmlBaseTest, SaveWritesOnlyALoadedDocument) {
    WriteFile("broken.xml", "<Root>");
    TKvrXmlBase xml;
    EXPECT_FALSE(xml.Save());  // never loaded, no name
    xml.FileName = WideText(PathOf("broken.xml"));
    EXPECT_FALSE(xml.Reload());
    EXPECT_FALSE(xml.Save());
    EXPECT_EQ(ReadFile("broken.xml"), "<Root>");
}

TEST_F(XmlBaseTest, SaveReplacesTheFileInOneStep) {
    WriteFile("Conf/a.xml", "<Root>\n  <!-- kept -->\n  <A v=\"1\"/>\n</Root>\n");
    const std::string path = PathOf("Conf/a.xml");
    ::chmod(path.c_str(), 0640);
    // The hard link shares the original file's inode, so it tells whether Save rewrote that file
    // in place or put a new file under the name.
    std::filesystem::create_hard_link(path, PathOf("old.xml"));
    TKvrXmlBase xml;
    ASSERT_TRUE(xml.Load(WideText(path)));
    xml.Root->FirstChildElement("A")->SetAttribute("v", "2");
    ASSERT_TRUE(xml.Save());

    const std::string saved = ReadFile("Conf/a.xml");
    EXPECT_NE(saved.find("<!-- kept -->"), std::string::npos) << saved;
    EXPECT_NE(saved.find("v=\"2\""), std::string::npos) << saved;
    // A new file took the name: the old one, still linked, is unchanged.
    EXPECT_EQ(ReadFile("old.xml"), "<Root>\n  <!-- kept -->\n  <A v=\"1\"/>\n</Root>\n");
    // Only a.xml is left in Conf, so the temporary file was renamed into place rather than left
    // behind.
    EXPECT_EQ(FilesIn(PathOf("Conf")), std::vector<std::string>{"a.xml"});
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The new file carries the 0640 bits of the file it replaced.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(XmlBaseTest, TheTargetStaysWholeUntilTheNewFileIsComplete) {
    WriteFile("Conf/a.xml", "old");
    const std::string path = PathOf("Conf/a.xml");
    std::vector<std::string> during;
    // While the new text is written, the target still holds the old file and
    // the new one grows in an exclusive temporary file beside it.
    EXPECT_FALSE(WriteFileReplacing(path, [&](FILE* file) {
        std::fputs("half of the n", file);
        std::fflush(file);
        during = FilesIn(PathOf("Conf"));
        EXPECT_EQ(ReadFile("Conf/a.xml"), "old");
        return false;  // the writer fails: the save is abandoned
    }));
    ASSERT_EQ(during.size(), 2u);
    EXPECT_EQ(during[0], "a.xml");
    // rfind with position 0 is a starts-with test; the sorted listing puts a.xml before its
    // temporary sibling.
    EXPECT_EQ(during[1].rfind("a.xml.", 0), 0u);
    EXPECT_EQ(ReadFile("Conf/a.xml"), "old");
    EXPECT_EQ(FilesIn(PathOf("Conf")), std::vector<std::string>{"a.xml"});

    // A target that cannot be replaced (a folder took its name) leaves no
    // temporary file either.
    std::filesystem::remove(path);
    // A folder with a child at the target path cannot be renamed over, so the writer succeeds, the
    // call still fails, and its temporary file is removed.
    std::filesystem::create_directories(path + "/x");
    EXPECT_FALSE(WriteFileReplacing(path, [](FILE* file) { return std::fputs("new", file) >= 0; }));
    EXPECT_EQ(FilesIn(PathOf("Conf")), std::vector<std::string>{"a.xml"});
}

namespace {

// Settings kept elsewhere (in a folder of dotfiles, say) and linked into Conf.
class XmlBaseSaveTest : public XmlBaseTest {
protected:
    // Paths inside the ScopedFolder, which these tests use instead of the fixture's sysroot.
    std::string In(const std::string& relative) const { return folder.Path() + "/" + relative; }
    std::string Text(const std::string& relative) const {
        std::ifstream in(In(relative), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void Write(const std::string& relative, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(In(relative)).parent_path());
        std::ofstream(In(relative), std::ios::binary) << text;
    }

    os::testing::ScopedFolder folder{"settings"};  // outside the sysroot
};

}  // namespace

// A settings file that is a link is saved into its target, which keeps its
// permission bits; the link stays.
TEST_F(XmlBaseSaveTest, SaveWritesTheFileALinkStandsFor) {
    Write("dotfiles/Velarin.xml", "<Root><A v=\"1\"/></Root>");
    ::chmod(In("dotfiles/Velarin.xml").c_str(), 0644);
    std::filesystem::create_directories(In("Conf"));
    // The link's target is relative to the link's own folder, so Save has to resolve it from Conf.
    std::filesystem::create_symlink("../dotfiles/Velarin.xml", In("Conf/Velarin.xml"));
    TKvrXmlBase xml;
    ASSERT_TRUE(xml.Load(WideText(In("Conf/Velarin.xml"))));
    xml.Root->FirstChildElement("A")->SetAttribute("v", "2");
    ASSERT_TRUE(xml.Save());

    // The link is still a link, the change landed in its target with the target's 0644 bits, and
    // neither folder holds a leftover file.
    EXPECT_TRUE(std::filesystem::is_symlink(In("Conf/Velarin.xml")));
    EXPECT_NE(Text("dotfiles/Velarin.xml").find("v=\"2\""), std::string::npos) << Text("dotfiles/Velarin.xml");
    struct stat st {};
    ASSERT_EQ(::stat(In("dotfiles/Velarin.xml").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_EQ(FilesIn(In("Conf")), std::vector<std::string>{"Velarin.xml"});
    EXPECT_EQ(FilesIn(In("dotfiles")), std::vector<std::string>{"Velarin.xml"});
}

// A save that cannot be written leaves the file as it was and says on the
// debug console which file it was and why: its folder gone, a folder in its
// place, or a link swapped in for it that leads into the sysroot (whose
// files are never replaced; the folder reached is named).
TEST_F(XmlBaseSaveTest, AFailedSaveSaysWhichFileAndWhy) {
    const auto contents = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    };
    // A regular file inside the sysroot, which the third case links to.
    const std::string system = os::SysPath("system.txt");
    std::ofstream(system) << "a file of the system";
    const std::string path = In("Conf/Velarin.xml");
    // canonical resolves every link, so the expected message names the real folder holding the
    // system file.
    const std::string root = std::filesystem::canonical(system).parent_path().string();
    const struct {
        const char* what;
        std::function<void(const std::string& path)> spoil;
        std::string why;
    } cases[] = {
        {"the folder gone", [](const std::string& path) { std::filesystem::remove_all(std::filesystem::path(path).parent_path()); },
         "The path does not exist."},
        {"a folder in its place", [](const std::string& path) {
             std::filesystem::remove(path);
             std::filesystem::create_directory(path);
         }, "Access was refused."},
        {"a link into the sysroot", [&](const std::string& path) {
             std::filesystem::remove(path);
             std::filesystem::create_symlink(system, path);
         }, "Access was refused. " + path + " leads into the sysroot, to the folder " + root +
                ", whose files are never saved over."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(In("Conf"));
        Write("Conf/Velarin.xml", "<Root><A v=\"1\"/></Root>");
        TKvrXmlBase xml;
        ASSERT_TRUE(xml.Load(WideText(path)));
        xml.Root->FirstChildElement("A")->SetAttribute("v", "2");
        // Each spoil runs after the load, so Save meets a changed file system with a tree already
        // in memory.
        c.spoil(path);
        // The capture is cleared just before the save, so Log() holds only its message.
        capture->Clear();
        EXPECT_FALSE(xml.Save());
        EXPECT_EQ(Log(), "Cannot save ... [" + path + ": " + c.why + "]\n");
    }
    // Following the link into the sysroot left the system file unchanged.
    EXPECT_EQ(contents(system), "a file of the system");
}

// A save killed (SIGKILL) after its temporary file was made leaves it; the
// next save removes it.
TEST_F(XmlBaseSaveTest, TheNextSaveRemovesWhatAKilledSaveLeft) {
    Write("Conf/Velarin.xml", "<Root><A v=\"1\"/></Root>");
    const std::string path = In("Conf/Velarin.xml");
    // The writer flushes half a document and then calls stop(). Kill then ends the child by its
    // Pid, before WriteFileReplacing can remove its temporary file.
    os::testing::StoppedChild killed([&](const std::function<void()>& stop) {
        WriteFileReplacing(path, [&](FILE* file) {
            std::fputs("<Root><A v=", file);
            std::fflush(file);
            stop();
            return false;
        });
    });
    ASSERT_GT(killed.Pid(), 0);
    killed.Kill();
    ASSERT_EQ(FilesIn(In("Conf")).size(), 2u) << "the killed save's file";

    TKvrXmlBase xml;
    ASSERT_TRUE(xml.Load(WideText(path)));
    // This save removes the stale temporary file. The target then starts with <Root>, the reloaded
    // document, not the half-written text.
    ASSERT_TRUE(xml.Save());
    EXPECT_EQ(FilesIn(In("Conf")), std::vector<std::string>{"Velarin.xml"});
    EXPECT_EQ(Text("Conf/Velarin.xml").find("<Root>"), 0u) << Text("Conf/Velarin.xml");
}
