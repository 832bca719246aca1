// Stream reader. The parse is a loop over an explicit stack of partly filled objects, so a
// hostile stream can nest only as deep as Limits::maxDepth and never deeper than the heap
// allows; every length is checked against the bytes that are left before anything is sized
// from it, and every failure is a ParseError carrying the offset of the offending bytes.

#include "nrbf/Reader.h"

#include "Text.h"

#include <cstring>
#include <limits>
#include <unordered_map>

namespace nrbf {

// Builds a Document in one forward pass and one fix-up pass. run checks the header, then reads
// records until MessageEnd; objects are registered as soon as their own header is read, and their
// slots are filled later through stack_. References are collected in refs_ and patched by resolve
// once the ids are known. An instance serves for one run, because the document is moved out at the
// end.
class Parser {
public:
    Parser(std::span<const std::uint8_t> bytes, const Limits& limits, const MemberTypeHint& hint)
        : in_(bytes), limits_(limits), hint_(hint) {}

    Document run() {
        if (in_.size() > limits_.maxStreamBytes)
            fail("stream of " + std::to_string(in_.size()) + " bytes exceeds the limit of " +
                     std::to_string(limits_.maxStreamBytes),
                 0);
        readHeader();
        for (;;) {
            // With no object in progress the stream is between top-level records. Here, and not
            // inside an object, MessageEnd may end the loop.
            if (stack_.empty()) {
                const std::size_t at = pos_;
                const std::uint8_t rt = u8();
                if (rt == static_cast<std::uint8_t>(RecordType::MessageEnd)) break;
                if (rt == static_cast<std::uint8_t>(RecordType::BinaryLibrary)) {
                    readLibrary();
                    continue;
                }
                // Nulls, references and typed primitives need a slot to go into, so at this level
                // they are errors.
                if (!isObjectRecord(rt)) fail("unexpected " + recordName(rt) + " record outside an object", at);
                readObject(rt, at);
                continue;
            }
            Frame& top = stack_.back();
            // A nested object lies above its parent, so it is completed and popped before the
            // parent's next slot is read. That matches the order of the bytes.
            if (top.next == top.end) {
                stack_.pop_back();
                continue;
            }
            fillSlot(top);
        }
        // Bytes after MessageEnd are not an error; this count tells the caller where the
        // serialized data stopped.
        doc_.bytesRead_ = pos_;
        // A reference may name an object that appears later in the stream, so patching has to wait
        // until the last record is in.
        resolve();
        return std::move(doc_);
    }

private:
    // One partly filled object. Slots from 0 to next - 1 are done, and the frame is finished when
    // next reaches end.
    struct Frame {
        Object* obj;
        std::size_t next;
        std::size_t end;
        const std::vector<TypeInfo>* memberTypes; // typed class members, else null
        bool growing;                             // array elements appended as they are read
    };
    // A reference slot waiting for its target. It is kept as owner and index, not as a pointer to
    // the Value, because an array that still grows may move its elements.
    struct PendingRef {
        Object* obj;
        std::size_t index;
        std::int32_t id;
        std::size_t offset;
    };

    std::span<const std::uint8_t> in_;
    Limits limits_;
    // Held by reference, so the callable must live as long as the parser. read builds and runs the
    // parser in one expression, which meets this.
    const MemberTypeHint& hint_;
    std::size_t pos_ = 0;
    Document doc_;
    std::vector<Frame> stack_;
    std::vector<PendingRef> refs_;
    // Keyed by the id of the object that first carried the class description; later ClassWithId
    // records name that id to reuse it.
    std::unordered_map<std::int32_t, std::shared_ptr<const ClassInfo>> metadata_;
    std::unordered_map<std::int32_t, const Library*> libraries_;
    // Members and elements charged so far, over the whole document. It never passes maxValues,
    // which the subtraction in chargeValues depends on.
    std::size_t values_ = 0;

    [[noreturn]] static void fail(const std::string& message, std::size_t offset) { throw ParseError(message, offset); }

    // Takes the raw byte because it is also called for bytes that are no record type: 99 gives
    // "unknown record type 99:".
    static std::string recordName(std::uint8_t rt) {
        const char* name = toString(static_cast<RecordType>(rt));
        if (std::strcmp(name, "Unknown") == 0) return "unknown record type " + std::to_string(rt) + ":";
        return name;
    }

    static bool isObjectRecord(std::uint8_t rt) {
        switch (static_cast<RecordType>(rt)) {
        case RecordType::ClassWithId:
        case RecordType::SystemClassWithMembers:
        case RecordType::ClassWithMembers:
        case RecordType::SystemClassWithMembersAndTypes:
        case RecordType::ClassWithMembersAndTypes:
        case RecordType::BinaryObjectString:
        case RecordType::BinaryArray:
        case RecordType::ArraySinglePrimitive:
        case RecordType::ArraySingleObject:
        case RecordType::ArraySingleString:
            return true;
        default:
            return false;
        }
    }

    // --- raw reads ---------------------------------------------------------------------------

    std::size_t left() const { return in_.size() - pos_; }

    void need(std::size_t n, const char* what) {
        if (left() < n)
            fail(std::string("stream ends inside ") + what + " (" + std::to_string(n) + " bytes needed, " +
                     std::to_string(left()) + " left)",
                 pos_);
    }

    // Returns the byte and steps over it. Callers that need the offset for an error therefore save
    // pos_ before the call.
    std::uint8_t u8(const char* what = "a record") {
        need(1, what);
        return in_[pos_++];
    }

    template <typename T> T fixed(const char* what) {
        need(sizeof(T), what);
        T out;
        // Copied rather than read through a cast pointer, since fields in the stream follow
        // strings of arbitrary length and are not aligned.
        std::memcpy(&out, in_.data() + pos_, sizeof(T)); // little-endian hosts only
        pos_ += sizeof(T);
        return out;
    }

    std::int32_t i32(const char* what) { return fixed<std::int32_t>(what); }

    // Lengths are signed in the format. Refusing negatives here lets callers cast to size_t
    // without -1 becoming an enormous size.
    std::int32_t count(const char* what) {
        const std::size_t at = pos_;
        const std::int32_t n = i32(what);
        if (n < 0) fail(std::string("negative ") + what + " " + std::to_string(n), at);
        return n;
    }

    // Strict check: besides broken sequences it refuses overlong forms, surrogates and code points
    // above 0x10FFFF. An empty range is valid.
    static bool validUtf8(const std::uint8_t* p, std::size_t n) {
        std::size_t i = 0;
        while (i < n) {
            const std::uint8_t c = p[i];
            if (c < 0x80) {
                ++i;
                continue;
            }
            std::size_t len;
            std::uint32_t cp;
            // The leading bits of the first byte give the sequence length, and the remaining bits
            // start the code point. A stray continuation byte such as 0x80 matches no pattern and
            // fails.
            if ((c & 0xE0) == 0xC0)
                len = 2, cp = c & 0x1F;
            else if ((c & 0xF0) == 0xE0)
                len = 3, cp = c & 0x0F;
            else if ((c & 0xF8) == 0xF0)
                len = 4, cp = c & 0x07;
            else
                return false;
            if (i + len > n) return false;
            for (std::size_t k = 1; k < len; ++k) {
                if ((p[i + k] & 0xC0) != 0x80) return false;
                // Continuation bytes add six bits each: C3 A9 gives 0x03, then 0x03 << 6 | 0x29 =
                // 0xE9.
                cp = (cp << 6) | (p[i + k] & 0x3F);
            }
            // Indexed by sequence length, this is the smallest code point that needs that many
            // bytes. C0 80 decodes to 0, which is below 0x80, and so is refused as overlong.
            static constexpr std::uint32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
            if (cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
            i += len;
        }
        return true;
    }

    // LengthPrefixedString: 7-bit encoded length (at most five bytes), then UTF-8.
    std::string lps(const char* what) {
        const std::size_t at = pos_;
        std::uint32_t len = 0;
        for (int i = 0;; ++i) {
            const std::uint8_t b = u8(what);
            // Four bytes supply 28 bits, so the fifth may add three more, for a maximum of
            // 2147483647. The mask includes the continuation bit as well, so this test also ends
            // the loop after five bytes.
            if (i == 4 && (b & 0xF8) != 0) fail(std::string("length of ") + what + " is out of range", at);
            // The low group comes first: AC 02 gives 0x2C + (2 << 7) = 44 + 256 = 300.
            len |= static_cast<std::uint32_t>(b & 0x7F) << (7 * i);
            if ((b & 0x80) == 0) break;
        }
        if (len > limits_.maxStringBytes)
            fail(std::string(what) + " of " + std::to_string(len) + " bytes exceeds the limit of " +
                     std::to_string(limits_.maxStringBytes),
                 at);
        // Both the limit and the bytes left are checked before the string is allocated, so a large
        // length alone costs no memory.
        need(len, what);
        if (!validUtf8(in_.data() + pos_, len)) fail(std::string(what) + " is not valid UTF-8", pos_);
        std::string out(reinterpret_cast<const char*>(in_.data() + pos_), len);
        pos_ += len;
        return out;
    }

    // One UTF-8 encoded UTF-16 unit. Char arrays call it with allowPair: a supplementary
    // character there is one four-byte sequence standing for two units.
    std::uint32_t utf8CodePoint(bool allowPair) {
        const std::size_t at = pos_;
        const std::uint8_t c = u8("a Char");
        if (c < 0x80) return c;
        // A single Char holds one UTF-16 unit, so a four-byte sequence is accepted only when the
        // caller can store two. Length 0 marks a lead byte that is not allowed.
        std::size_t len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 && allowPair ? 4 : 0;
        if (len == 0) fail("malformed UTF-8 in a Char", at);
        need(len - 1, "a Char");
        // Validation starts again at the lead byte, which u8 has already consumed, because
        // overlong and surrogate checks need the whole sequence.
        if (!validUtf8(in_.data() + at, len)) fail("malformed UTF-8 in a Char", at);
        std::uint32_t cp = c & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
        for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (in_[pos_++] & 0x3F);
        return cp;
    }

    // A lower bound on the encoded size, used to test an array length against the bytes left. It
    // must never be 0, as it is a divisor, nor too high, or valid arrays would be refused. Decimal
    // counts 1 for its length prefix.
    static std::size_t minimumSize(PrimitiveType t) {
        switch (t) {
        case PrimitiveType::Boolean:
        case PrimitiveType::Byte:
        case PrimitiveType::SByte:
        // Holds for Char arrays too: a four-byte sequence fills two elements, so an element still
        // costs at least one byte.
        case PrimitiveType::Char:
        case PrimitiveType::Decimal:
            return 1;
        case PrimitiveType::Int16:
        case PrimitiveType::UInt16:
            return 2;
        case PrimitiveType::Int32:
        case PrimitiveType::UInt32:
        case PrimitiveType::Single:
            return 4;
        default:
            return 8;
        }
    }

    PrimitiveType primitiveType(const char* what) {
        const std::size_t at = pos_;
        const std::uint8_t t = u8(what);
        // The accepted numbers are listed because the range has a gap at 4. Types without a raw
        // encoding are refused here, before primitive could be asked to read them.
        switch (t) {
        case 1:
        case 2:
        case 3:
        case 5:
        case 6:
        case 7:
        case 8:
        case 9:
        case 10:
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
        case 16:
            return static_cast<PrimitiveType>(t);
        default:
            fail("invalid primitive type " + std::to_string(t) + " in " + what, at);
        }
    }

    // Reads a bare value with no record byte in front; the type must come from metadata or from a
    // type byte read earlier. The union field set here has to match the one the Value accessors
    // read for the same tag.
    Value primitive(PrimitiveType t) {
        Value v;
        v.kind_ = Value::Kind::Primitive;
        v.ptype_ = t;
        switch (t) {
        case PrimitiveType::Boolean:
            // Any nonzero byte counts as true.
            v.u_.b = u8("a Boolean") != 0;
            break;
        case PrimitiveType::Byte:
            v.u_.u8 = u8("a Byte");
            break;
        case PrimitiveType::SByte:
            v.u_.i8 = static_cast<std::int8_t>(u8("an SByte"));
            break;
        case PrimitiveType::Int16:
            v.u_.i16 = fixed<std::int16_t>("an Int16");
            break;
        case PrimitiveType::UInt16:
            v.u_.u16 = fixed<std::uint16_t>("a UInt16");
            break;
        case PrimitiveType::Int32:
            v.u_.i32 = fixed<std::int32_t>("an Int32");
            break;
        case PrimitiveType::UInt32:
            v.u_.u32 = fixed<std::uint32_t>("a UInt32");
            break;
        case PrimitiveType::Int64:
            v.u_.i64 = fixed<std::int64_t>("an Int64");
            break;
        case PrimitiveType::UInt64:
            v.u_.u64 = fixed<std::uint64_t>("a UInt64");
            break;
        case PrimitiveType::Single:
            v.u_.f = fixed<float>("a Single");
            break;
        case PrimitiveType::Double:
            v.u_.d = fixed<double>("a Double");
            break;
        case PrimitiveType::TimeSpan:
            v.u_.i64 = fixed<std::int64_t>("a TimeSpan");
            break;
        case PrimitiveType::DateTime:
            v.u_.u64 = fixed<std::uint64_t>("a DateTime");
            break;
        case PrimitiveType::Char:
            // Without allowPair the code point comes from at most three bytes, so it fits in 16
            // bits and the cast loses nothing.
            v.u_.c = static_cast<char16_t>(utf8CodePoint(false));
            break;
        case PrimitiveType::Decimal: {
            const std::size_t at = pos_;
            // The string is allocated on its own so that its address stays the same while
            // decimals_ grows. The Value keeps the bare pointer and the document keeps ownership.
            auto text = std::make_unique<std::string>(lps("a Decimal"));
            if (!detail::isDecimalText(*text)) fail("malformed Decimal \"" + *text + "\"", at);
            v.u_.text = text.get();
            doc_.decimals_.push_back(std::move(text));
            break;
        }
        default:
            fail(std::string("invalid primitive type ") + toString(t), pos_);
        }
        return v;
    }

    // --- records -----------------------------------------------------------------------------

    void readHeader() {
        // The header is one type byte followed by four 32-bit integers, so the root id stands at
        // offset 1 and the version at offset 9.
        const std::uint8_t rt = u8("the stream header");
        if (rt != 0)
            fail("not a serialization stream (first record is " + recordName(rt) + " instead of the header)", 0);
        doc_.header_.rootId = i32("the stream header");
        doc_.header_.headerId = i32("the stream header");
        const std::size_t at = pos_;
        doc_.header_.majorVersion = i32("the stream header");
        doc_.header_.minorVersion = i32("the stream header");
        if (doc_.header_.majorVersion != 1 || doc_.header_.minorVersion != 0)
            fail("unsupported format version " + std::to_string(doc_.header_.majorVersion) + "." +
                     std::to_string(doc_.header_.minorVersion),
                 at);
    }

    void countObject(std::size_t at) {
        // Objects and libraries share one budget. The test runs before the new entry is added,
        // hence >= rather than >.
        if (doc_.objects_.size() + doc_.libraries_.size() >= limits_.maxObjects)
            fail("more than " + std::to_string(limits_.maxObjects) + " objects", at);
    }

    void chargeValues(std::size_t n, std::size_t at) {
        // Compared by subtraction so that a large n cannot overflow a sum. With a limit of 100 and
        // 90 used, 10 more pass and 11 fail.
        if (n > limits_.maxValues - values_)
            fail("more than " + std::to_string(limits_.maxValues) + " members and array elements", at);
        values_ += n;
    }

    void readLibrary() {
        // The caller has already consumed the record's type byte, so the record starts one byte
        // back.
        const std::size_t at = pos_ - 1;
        countObject(at);
        auto lib = std::make_unique<Library>();
        lib->id = i32("a BinaryLibrary record");
        lib->name = lps("a library name");
        if (libraries_.count(lib->id)) fail("library id " + std::to_string(lib->id) + " defined twice", at);
        // The map stores a bare pointer; it stays valid after the move below because the
        // unique_ptr hands over the same heap object.
        libraries_[lib->id] = lib.get();
        doc_.libraries_.push_back(std::move(lib));
    }

    const Library* library(std::size_t at, std::int32_t id) {
        auto it = libraries_.find(id);
        // A library must be defined earlier in the stream than its first use. Unlike object
        // references, these are not deferred.
        if (it == libraries_.end()) fail("reference to undefined library " + std::to_string(id), at);
        return it->second;
    }

    // Reads the extra bytes that some member types carry. String, Object, ObjectArray and
    // StringArray have none and leave pos_ where it is.
    TypeInfo additionalInfo(BinaryType bt) {
        TypeInfo t;
        t.binaryType = bt;
        switch (bt) {
        case BinaryType::Primitive:
        case BinaryType::PrimitiveArray:
            t.primitive = primitiveType("member type information");
            break;
        case BinaryType::SystemClass:
            t.className = lps("a class name");
            break;
        case BinaryType::Class: {
            t.className = lps("a class name");
            const std::size_t at = pos_;
            t.libraryId = i32("member type information");
            // Called for its check alone: an undefined library id fails here, at the id's own
            // offset.
            library(at, t.libraryId);
            break;
        }
        default:
            break;
        }
        return t;
    }

    BinaryType binaryType(const char* what) {
        const std::size_t at = pos_;
        const std::uint8_t b = u8(what);
        if (b > 7) fail("invalid binary type " + std::to_string(b) + " in " + what, at);
        return static_cast<BinaryType>(b);
    }

    Object* newObject(std::int32_t id, Object::Kind kind, RecordType rt, std::size_t at) {
        countObject(at);
        // One lookup both tests for a duplicate and reserves the entry. The null placeholder is
        // filled in below before others can see it, and a failure in between abandons the whole
        // parse.
        auto [it, inserted] = doc_.byId_.emplace(id, nullptr);
        if (!inserted) fail("object id " + std::to_string(id) + " defined twice", at);
        auto obj = std::make_unique<Object>();
        obj->id_ = id;
        obj->kind_ = kind;
        obj->record_ = rt;
        obj->offset_ = at;
        it->second = obj.get();
        // order_ keeps bare pointers in order of appearance, while objects_ owns the objects. They
        // are heap allocated, so pointers held by frames and values survive the growth of either
        // vector.
        doc_.order_.push_back(obj.get());
        doc_.objects_.push_back(std::move(obj));
        return doc_.objects_.back().get();
    }

    void push(Object* obj, std::size_t end, const std::vector<TypeInfo>* types, bool growing, std::size_t at) {
        // An object with no slots is complete already, so it takes no stack level and does not
        // count towards the depth limit.
        if (end == 0) return;
        if (stack_.size() >= limits_.maxDepth)
            fail("objects nested deeper than " + std::to_string(limits_.maxDepth) + " levels", at);
        stack_.push_back(Frame{obj, 0, end, types, growing});
    }

    // Registers the instance with empty slots and leaves them to the main loop. The class
    // description is either looked up by id or read in full and remembered.
    Object* readClass(RecordType rt, std::size_t at) {
        std::shared_ptr<const ClassInfo> info;
        std::int32_t id;
        if (rt == RecordType::ClassWithId) {
            id = i32("a ClassWithId record");
            const std::size_t metaAt = pos_;
            const std::int32_t metaId = i32("a ClassWithId record");
            auto it = metadata_.find(metaId);
            // The description must come earlier in the stream; a ClassWithId cannot point forward.
            if (it == metadata_.end())
                fail("ClassWithId refers to undefined class metadata #" + std::to_string(metaId), metaAt);
            info = it->second;
        } else {
            auto ci = std::make_shared<ClassInfo>();
            id = i32("class information");
            ci->metadataId = id;
            ci->name = lps("a class name");
            const std::size_t countAt = pos_;
            const std::int32_t n = count("member count");
            // Every member name takes at least one byte: a count beyond the bytes left is a lie.
            if (static_cast<std::size_t>(n) > left())
                fail("member count " + std::to_string(n) + " exceeds the bytes left", countAt);
            // Nor may the members exceed what the objects can still hold: checked before any
            // name is read, the names then taking only the memory their bytes justify.
            if (static_cast<std::size_t>(n) > limits_.maxValues - values_)
                fail("more than " + std::to_string(limits_.maxValues) + " members and array elements", countAt);
            for (std::int32_t i = 0; i < n; ++i) ci->memberNames.push_back(lps("a member name"));
            ci->hasTypes =
                rt == RecordType::ClassWithMembersAndTypes || rt == RecordType::SystemClassWithMembersAndTypes;
            // The reservation is harmless in size because n has passed both checks above.
            ci->memberTypes.reserve(n);
            if (ci->hasTypes) {
                std::vector<BinaryType> kinds(n);
                // The stream holds the kind bytes of the whole class first and their extra data
                // afterwards, so the two loops cannot be merged.
                for (auto& k : kinds) k = binaryType("member type information");
                for (auto k : kinds) ci->memberTypes.push_back(additionalInfo(k));
            } else {
                // These records do not say which members are bare primitives, and a wrong guess
                // would misread the bytes that follow. Members nobody can name a type for keep the
                // default TypeInfo.
                for (const auto& m : ci->memberNames) {
                    TypeInfo t;
                    std::optional<PrimitiveType> p = systemMemberType(ci->name, m);
                    // The built-in knowledge of system classes comes first; the caller's hint is
                    // asked only when that has no answer, and may be empty.
                    if (!p && hint_) p = hint_(ci->name, m);
                    // None, Null and String have no bare encoding, so such an answer from the hint
                    // is ignored.
                    if (p && *p != PrimitiveType::None && *p != PrimitiveType::Null && *p != PrimitiveType::String) {
                        t.binaryType = BinaryType::Primitive;
                        t.primitive = *p;
                    }
                    ci->memberTypes.push_back(std::move(t));
                }
            }
            // The library id follows the type information, and the system class records carry
            // none.
            if (rt == RecordType::ClassWithMembersAndTypes || rt == RecordType::ClassWithMembers) {
                const std::size_t libAt = pos_;
                ci->library = library(libAt, i32("a library id"));
            }
            info = ci;
            // Registered after the members' types so that a class cannot be its own template.
            metadata_[id] = info;
        }
        Object* obj = newObject(id, Object::Kind::Class, rt, at);
        obj->class_ = info;
        // Needed for ClassWithId above all: nine bytes can create another instance of a class with
        // thousands of members, so the slots are charged before they are allocated.
        chargeValues(info->memberNames.size(), at);
        obj->values_.resize(info->memberNames.size());
        // The frame points into the shared class description, which obj->class_ keeps alive.
        push(obj, info->memberNames.size(), &info->memberTypes, false, at);
        return obj;
    }

    // Primitive elements have no record bytes and cannot nest, so they are read here in one go
    // without a frame.
    void readRawElements(Object* obj, PrimitiveType t, std::size_t n, std::size_t at) {
        // Dividing avoids an overflow that n times the size could cause. Ten Int32 values with 39
        // bytes left fail, since 39 / 4 is 9.
        if (n > left() / minimumSize(t))
            fail("array of " + std::to_string(n) + " " + toString(t) + " values exceeds the bytes left", at);
        chargeValues(n, at);
        obj->values_.reserve(n);
        // The loop watches the element count because one round may add two Chars.
        while (obj->values_.size() < n) {
            if (t == PrimitiveType::Char) {
                const std::size_t charAt = pos_;
                const std::uint32_t cp = utf8CodePoint(true);
                Value v;
                v.kind_ = Value::Kind::Primitive;
                v.ptype_ = PrimitiveType::Char;
                if (cp > 0xFFFF) {
                    // A pair needs two free elements; with only one left the array would end up
                    // longer than its declared length.
                    if (obj->values_.size() + 2 > n) fail("surrogate pair runs past the end of a Char array", charAt);
                    // For U+1F600 the remainder is 0xF600: the upper ten bits give 0xD83D, and the
                    // lower ten give 0xDE00 below.
                    v.u_.c = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
                    obj->values_.push_back(v);
                    v.u_.c = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
                } else {
                    v.u_.c = static_cast<char16_t>(cp);
                }
                obj->values_.push_back(v);
            } else {
                obj->values_.push_back(primitive(t));
            }
        }
    }

    Object* newArray(std::int32_t id, RecordType rt, std::size_t at, ArrayInfo info) {
        Object* obj = newObject(id, Object::Kind::Array, rt, at);
        obj->array_ = std::make_unique<ArrayInfo>(std::move(info));
        return obj;
    }

    Object* readArray(RecordType rt, std::size_t at) {
        ArrayInfo info;
        info.record = rt;
        std::int32_t id;
        std::size_t total;
        // BinaryArray is the general form with kind, rank, lengths, optional lower bounds and
        // element type, in that order. The other array records have one dimension, and just the
        // primitive one carries a type byte.
        if (rt == RecordType::BinaryArray) {
            id = i32("a BinaryArray record");
            const std::size_t typeAt = pos_;
            const std::uint8_t at8 = u8("a BinaryArray record");
            if (at8 > 5) fail("invalid array type " + std::to_string(at8), typeAt);
            info.arrayType = static_cast<BinaryArrayType>(at8);
            const std::size_t rankAt = pos_;
            const std::int32_t rank = i32("a BinaryArray record");
            const bool single =
                info.arrayType == BinaryArrayType::Single || info.arrayType == BinaryArrayType::Jagged ||
                info.arrayType == BinaryArrayType::SingleOffset || info.arrayType == BinaryArrayType::JaggedOffset;
            // The lower bound is tested first so that the cast sees a positive rank. The single
            // and jagged kinds have one dimension by definition.
            if (rank < 1 || static_cast<std::size_t>(rank) > limits_.maxArrayRank || (single && rank != 1))
                fail("invalid array rank " + std::to_string(rank), rankAt);
            need(static_cast<std::size_t>(rank) * 4, "array lengths");
            std::uint64_t product = 1;
            for (std::int32_t i = 0; i < rank; ++i) {
                const std::size_t lenAt = pos_;
                const std::int32_t len = count("array length");
                info.lengths.push_back(len);
                product *= static_cast<std::uint64_t>(len);
                // Tested after each factor, so an excess is caught at the length that causes it.
                // Lengths 3, 4 and 5 give 3, 12 and 60; a zero length makes the array empty.
                if (product > limits_.maxValues)
                    fail("array of more than " + std::to_string(limits_.maxValues) + " elements", lenAt);
            }
            const bool offset = info.arrayType == BinaryArrayType::SingleOffset ||
                                info.arrayType == BinaryArrayType::JaggedOffset ||
                                info.arrayType == BinaryArrayType::RectangularOffset;
            // Lower bounds are in the stream only for the offset kinds; for the others no bytes
            // may be consumed and the bounds are zero.
            for (std::int32_t i = 0; i < rank; ++i) info.lowerBounds.push_back(offset ? i32("array lower bounds") : 0);
            info.elementType = additionalInfo(binaryType("the array's element type"));
            total = static_cast<std::size_t>(product);
        } else {
            id = i32("array information");
            const std::int32_t len = count("array length");
            info.lengths = {len};
            info.lowerBounds = {0};
            total = static_cast<std::size_t>(len);
            if (rt == RecordType::ArraySinglePrimitive) {
                info.elementType.binaryType = BinaryType::Primitive;
                info.elementType.primitive = primitiveType("an ArraySinglePrimitive record");
            } else {
                info.elementType.binaryType =
                    rt == RecordType::ArraySingleString ? BinaryType::String : BinaryType::Object;
            }
        }
        // Copied because info is moved into the object on the next line and the element type is
        // still needed after that.
        const TypeInfo elem = info.elementType;
        Object* obj = newArray(id, rt, at, std::move(info));
        if (elem.binaryType == BinaryType::Primitive) {
            readRawElements(obj, elem.primitive, total, at);
            return obj;
        }
        // Elements are records. Each takes at least one byte, except that a null run covers
        // many, so the array grows as elements arrive instead of being sized from its header.
        chargeValues(total, at);
        // The reservation is capped by the bytes left: a header that claims a million elements
        // with 50 bytes remaining reserves 50.
        obj->values_.reserve(std::min(total, left()));
        // The null type list makes fillSlot read a record for each element.
        push(obj, total, nullptr, true, at);
        return obj;
    }

    // Returns the new object, which may still be incomplete: its slots are filled by later rounds
    // of run if a frame was pushed. Callers other than run's top level must check isObjectRecord
    // too, since the default branch treats the rest as classes.
    Object* readObject(std::uint8_t rt8, std::size_t at) {
        const auto rt = static_cast<RecordType>(rt8);
        switch (rt) {
        case RecordType::BinaryObjectString: {
            const std::int32_t id = i32("a BinaryObjectString record");
            std::string text = lps("a string");
            Object* obj = newObject(id, Object::Kind::String, rt, at);
            obj->text_ = std::move(text);
            return obj;
        }
        case RecordType::BinaryArray:
        case RecordType::ArraySinglePrimitive:
        case RecordType::ArraySingleObject:
        case RecordType::ArraySingleString:
            return readArray(rt, at);
        default:
            return readClass(rt, at);
        }
    }

    // Class members already exist and are overwritten, while array elements are appended. In both
    // cases the value ends up at index next.
    void store(Frame& f, const Value& v) {
        if (f.growing)
            f.obj->values_.push_back(v);
        else
            f.obj->values_[f.next] = v;
        ++f.next;
    }

    // Reads the value of the next member or element of the frame on top of the stack.
    void fillSlot(Frame& top) {
        if (top.memberTypes) {
            const TypeInfo& t = (*top.memberTypes)[top.next];
            // A typed primitive member has no record byte, so this must be decided before u8 takes
            // one.
            if (t.binaryType == BinaryType::Primitive) {
                store(top, primitive(t.primitive));
                return;
            }
        }
        std::size_t at = pos_;
        std::uint8_t rt = u8();
        // Library definitions may stand in front of the record that first needs them. They fill no
        // slot, so reading goes on until a real value appears, and at moves along for error
        // offsets.
        while (rt == static_cast<std::uint8_t>(RecordType::BinaryLibrary)) {
            readLibrary();
            at = pos_;
            rt = u8();
        }
        // A new Value is null, which the null cases below store as it is.
        Value v;
        switch (static_cast<RecordType>(rt)) {
        case RecordType::ObjectNull:
            store(top, v);
            return;
        case RecordType::ObjectNullMultiple256:
        case RecordType::ObjectNullMultiple: {
            // The two records differ only in how the run length is written: one byte or a 32-bit
            // integer.
            const std::size_t n = rt == static_cast<std::uint8_t>(RecordType::ObjectNullMultiple256)
                                      ? u8("a null run")
                                      : static_cast<std::size_t>(count("null count"));
            // An empty run would fill nothing, and a long one would write past this object. With
            // end 5 and next 3, runs of 1 or 2 are accepted.
            if (n == 0 || n > top.end - top.next)
                fail("run of " + std::to_string(n) + " nulls does not fit the " + std::to_string(top.end - top.next) +
                         " slots left in " + top.obj->describe(),
                     at);
            // A primitive member is a bare value in the stream, never a null record.
            if (top.memberTypes)
                for (std::size_t i = top.next; i < top.next + n; ++i)
                    if ((*top.memberTypes)[i].binaryType == BinaryType::Primitive)
                        fail("run of " + std::to_string(n) + " nulls covers the primitive member " +
                                 top.obj->classInfo().memberNames[i] + " of " + top.obj->describe(),
                             at);
            for (std::size_t i = 0; i < n; ++i) store(top, v);
            return;
        }
        // A boxed primitive, as found in a slot declared as Object: the type byte comes with the
        // value.
        case RecordType::MemberPrimitiveTyped: {
            const PrimitiveType t = primitiveType("a MemberPrimitiveTyped record");
            store(top, primitive(t));
            return;
        }
        case RecordType::MemberReference: {
            const std::int32_t id = i32("a MemberReference record");
            v.kind_ = Value::Kind::Object;
            // Marks the slot until resolve runs. With the null pointer, describe can report it as
            // unresolved in the meantime.
            v.unresolved_ = true;
            v.u_.obj = nullptr;
            // Taken before store, which advances next.
            const std::size_t index = top.next;
            Object* owner = top.obj;
            store(top, v);
            refs_.push_back(PendingRef{owner, index, id, at});
            return;
        }
        default:
            break;
        }
        if (!isObjectRecord(rt)) fail("unexpected " + recordName(rt) + " record in " + top.obj->describe(), at);
        // readObject may push a frame and so move the stack: store through the owner, not top.
        Object* owner = top.obj;
        const bool growing = top.growing;
        const std::size_t index = top.next;
        // The parent moves on before the child is read, because the child's frame may then cover
        // it and top may no longer be valid.
        ++top.next;
        // An appended element has to exist before it can be reached by index; class members were
        // created by readClass.
        if (growing) owner->values_.emplace_back();
        Object* child = readObject(rt, at);
        Value& slot = owner->values_[index];
        // The slot can be linked while the child is still unfilled, since the child's address does
        // not change.
        slot.kind_ = Value::Kind::Object;
        slot.u_.obj = child;
    }

    // Gives the waiting slots their targets. Objects may refer to themselves or to each other in a
    // cycle, which is no problem as the pointers do not own.
    void resolve() {
        for (const PendingRef& r : refs_) {
            const Object* target = doc_.findObject(r.id);
            if (!target) fail("reference to undefined object #" + std::to_string(r.id), r.offset);
            Value& v = r.obj->values_[r.index];
            v.unresolved_ = false;
            v.u_.obj = target;
        }
        // The root is looked up by id because it need not be the first object in the stream.
        doc_.root_ = doc_.findObject(doc_.header_.rootId);
        // Offset 1 is where the header stores the root id, right after its type byte.
        if (!doc_.root_) fail("root object #" + std::to_string(doc_.header_.rootId) + " is not in the stream", 1);
    }
};

Document read(std::span<const std::uint8_t> bytes, const Limits& limits, const MemberTypeHint& hint) {
    return Parser(bytes, limits, hint).run();
}

std::optional<PrimitiveType> primitiveTypeByName(std::string_view name) {
    static constexpr std::pair<std::string_view, PrimitiveType> names[] = {
        {"System.Boolean", PrimitiveType::Boolean},   {"System.Byte", PrimitiveType::Byte},
        {"System.Char", PrimitiveType::Char},         {"System.Decimal", PrimitiveType::Decimal},
        {"System.Double", PrimitiveType::Double},     {"System.Int16", PrimitiveType::Int16},
        {"System.Int32", PrimitiveType::Int32},       {"System.Int64", PrimitiveType::Int64},
        {"System.SByte", PrimitiveType::SByte},       {"System.Single", PrimitiveType::Single},
        {"System.TimeSpan", PrimitiveType::TimeSpan}, {"System.DateTime", PrimitiveType::DateTime},
        {"System.UInt16", PrimitiveType::UInt16},     {"System.UInt32", PrimitiveType::UInt32},
        {"System.UInt64", PrimitiveType::UInt64},
    };
    // The match is on the full name with its namespace: "System.Int32" is found, "Int32" is not.
    for (const auto& [n, t] : names)
        if (n == name) return t;
    return std::nullopt;
}

namespace {

// The type names of the generic arguments of "Name`2[[A, lib],[B, lib]]", without libraries.
std::vector<std::string_view> genericArguments(std::string_view name) {
    // The results are views into name and must not outlive it.
    std::vector<std::string_view> out;
    const auto open = name.find("[[");
    if (open == std::string_view::npos) return out;
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = open; i < name.size(); ++i) {
        const char c = name[i];
        if (c == '[') {
            ++depth;
            // Depth 1 is the outer list and depth 2 a single argument, so text begins after the
            // second bracket. Deeper brackets belong to the argument's own generics.
            if (depth == 2) start = i + 1;
        } else if (c == ']') {
            if (depth == 2) {
                std::string_view arg = name.substr(start, i - start);
                std::size_t inner = 0, cut = arg.size();
                for (std::size_t k = 0; k < arg.size(); ++k) {
                    if (arg[k] == '[')
                        ++inner;
                    else if (arg[k] == ']')
                        --inner;
                    else if (arg[k] == ',' && inner == 0) {
                        cut = k;
                        break;
                    }
                }
                out.push_back(arg.substr(0, cut));
            }
            --depth;
            // The outer list is closed, so whatever follows is not an argument.
            if (depth == 0) break;
        }
    }
    return out;
}

bool startsWith(std::string_view s, std::string_view prefix) {
    // substr clamps to the length of s, so a text shorter than the prefix compares unequal instead
    // of throwing.
    return s.substr(0, prefix.size()) == prefix;
}

} // namespace

// Knows the primitive members of common system classes, for records that come without type
// information. An empty result means not known here, and the parser then turns to the caller's
// hint.
std::optional<PrimitiveType> systemMemberType(std::string_view cls, std::string_view member) {
    if (startsWith(cls, "System.Collections.Generic.List`1[["))
        if (member == "_size" || member == "_version") return PrimitiveType::Int32;
    if (startsWith(cls, "System.Collections.Generic.Dictionary`2[["))
        if (member == "Version" || member == "HashSize") return PrimitiveType::Int32;
    if (startsWith(cls, "System.Nullable`1[[")) {
        if (member == "hasValue") return PrimitiveType::Boolean;
        const auto args = genericArguments(cls);
        // For "System.Nullable`1[[System.Double, mscorlib]]" the value is a Double. An argument
        // that is no primitive, such as an enum, gives an empty result.
        if (member == "value" && args.size() == 1) return primitiveTypeByName(args[0]);
    }
    // The parts of the string comparers a dictionary may carry.
    if ((cls == "System.OrdinalComparer" || cls == "System.CultureAwareComparer") && member == "_ignoreCase")
        return PrimitiveType::Boolean;
    if (cls == "System.Globalization.CompareInfo" && (member == "culture" || member == "win32LCID"))
        return PrimitiveType::Int32;
    if (cls == "System.Globalization.CompareOptions" && member == "value__") return PrimitiveType::Int32;
    if (startsWith(cls, "System.Collections.Generic.KeyValuePair`2[[")) {
        const auto args = genericArguments(cls);
        // Key and value are judged separately: with String and Int32 as arguments the key gives no
        // primitive type and the value gives Int32.
        if (args.size() == 2 && member == "key") return primitiveTypeByName(args[0]);
        if (args.size() == 2 && member == "value") return primitiveTypeByName(args[1]);
    }
    return std::nullopt;
}

} // namespace nrbf
