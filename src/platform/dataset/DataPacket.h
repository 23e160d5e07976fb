#pragma once

#include "platform/dataset/Errors.h"
#include "platform/dataset/FieldDef.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <QVariant>

#include <utility>

// The client data set's XML data packet: reader and writer.
//
//   <?xml version="1.0" standalone="yes"?>
//   <DATAPACKET Version="2.0">
//     <METADATA>
//       <FIELDS>
//         <FIELD attrname="Nombre" fieldtype="string" WIDTH="40">
//           <PARAM Name="…" Value="…" Type="…"/>          (optional, per field)
//         </FIELD>
//         …
//       </FIELDS>
//       <PARAMS LCID="…">                                  (optional attributes)
//         <PARAM Name="…" Value="…"/>                      (optional, of the packet)
//       </PARAMS>
//     </METADATA>
//     <ROWDATA><ROW Nombre="…" RowState="4"/>…</ROWDATA>
//   </DATAPACKET>
//
// Field types and the kinds they read as (values are attribute text; a missing attribute is null):
//   string (WIDTH in characters), string.uni (WIDTH in bytes, two per character)   String
//   bin.hex SUBTYPE="Text": the text itself; SUBTYPE="WideText": base64 of UTF-16LE   Memo
//   bin.hex SUBTYPE="Binary", "Graphics" or other, bytes, varbytes: base64           Blob
//   i1 i2 i4 ui1 ui2 ui4 (i4 SUBTYPE="Autoinc": AutoInc), i8                          Integer, LargeInt
//   r4 r8 fixed fixedFMT: a number with "." and no grouping                           Float
//   boolean "TRUE"/"FALSE"; date "yyyymmdd"; time "hh:nn:sszzz";
//   dateTime and SQLdateTime "yyyymmddThh:nn:sszzz"                                    Boolean, Date, Time, DateTime
// Reading is lenient where the platform's own writers differ: times and date-times without
// milliseconds or colons, booleans as 1/0, a WideText value that is no base64 of UTF-16 taken
// as the text itself. Anything else (nested data sets, an unknown type) is refused.
//
// Row states (the RowState attribute of a change-log row): 1 the original of a modified row,
// followed by its 8 row, which carries only the fields that changed (an attribute left out keeps
// the original's value); 2 deleted (the original values); 4 inserted. A row without it is
// unchanged. The packet's CHANGE_LOG and DATASET_DELTA parameters are dropped on reading: the
// row states say the same, and a kept copy would no longer match the rows written later.
namespace tarvelo::dataset {

// A data packet that is not well-formed XML, lacks a part the format requires, or holds a value
// its field type cannot read. The message names the problem and, for XML errors, where it is.
class DataPacketError : public DataSetError {
public:
    using DataSetError::DataSetError;
};

// An optional parameter: an attribute of PARAMS (element false) or a <PARAM Name Value Type/>
// tag (element true; Type empty when the tag has none).
struct PacketParam {
    QString name;
    QString value;
    QString type;
    bool element = false;
};

// One FIELD: its definition and what the packet says beyond it, kept so that writing gives back
// what was read.
struct PacketField {
    FieldDef def;
    QString fieldType;                                // "string", "i4", "bin.hex", …
    QString subtype;                                  // "Text", "WideText", "Autoinc", … or empty
    QList<std::pair<QString, QString>> attributes;   // other FIELD attributes, in order
    QList<PacketParam> params;                        // its PARAM children
};

// The packet's field for a definition made in code: the type its kind and class name call for
// ("string.uni" and "WideText" for the wide classes).
PacketField packetFieldFor(const FieldDef &def);

struct PacketRow {
    QVariantList values; // canonical values (ValueConversion.h), one per field, null when absent
    int rowState = 0;    // RowState attribute, 0 when none
};

struct DataPacket {
    QList<PacketField> fields;
    QList<PacketParam> params; // of METADATA/PARAMS: its attributes, then its PARAM children
    QList<PacketRow> rows;
};

namespace datapacket {

inline constexpr int RowOriginal = 1;
inline constexpr int RowDeleted = 2;
inline constexpr int RowInserted = 4;
inline constexpr int RowModified = 8;

// Reads packet text. For a row of state 8 that follows a row of state 1, fields it leaves out
// take the values of that row. Throws DataPacketError.
DataPacket read(QStringView text);

// The packet as text: the XML declaration, then DATAPACKET on one line; null values are left
// out; attribute text is escaped (& < > " and line breaks and tabs as character references).
QString write(const DataPacket &packet);

} // namespace datapacket

} // namespace tarvelo::dataset
