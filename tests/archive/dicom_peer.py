"""Just enough of DICOM's upper layer and DIMSE, in Python's standard library, to ask the tests'
archives something without the tool's client: an association (with SCP/SCU role selection), and
C-ECHO, C-FIND, C-GET and C-MOVE requests whose data sets are Implicit VR Little Endian.

    with Association.open("127.0.0.1", port, "MOTIONREVIEW", "ORTHANC",
                          [Context(VERIFICATION)]) as peer:
        peer.echo()
"""
import dataclasses
import socket
import struct

VERIFICATION = "1.2.840.10008.1.1"
STUDY_FIND = "1.2.840.10008.5.1.4.1.2.2.1"
STUDY_MOVE = "1.2.840.10008.5.1.4.1.2.2.2"
STUDY_GET = "1.2.840.10008.5.1.4.1.2.2.3"
RESPIRATORY_WAVEFORM = "1.2.840.10008.5.1.4.1.1.9.6.1"
IMPLICIT_LITTLE = "1.2.840.10008.1.2"
APPLICATION_CONTEXT = "1.2.840.10008.3.1.1.1"
IMPLEMENTATION_CLASS = "1.2.826.0.1.3680043.10.1.1"  # the harness's own, never seen by users
MOST_PDU = 64 * 1024 * 1024

# Command fields, and the attributes of a command set (group 0000) that hold US values.
C_STORE_RQ, C_STORE_RSP = 0x0001, 0x8001
C_GET_RQ, C_GET_RSP = 0x0010, 0x8010
C_FIND_RQ, C_FIND_RSP = 0x0020, 0x8020
C_MOVE_RQ, C_MOVE_RSP = 0x0021, 0x8021
C_ECHO_RQ, C_ECHO_RSP = 0x0030, 0x8030
NO_DATA_SET = 0x0101
MOVE_DESTINATION = 0x0600
PENDING = (0xFF00, 0xFF01)
COMMAND_SHORTS = {0x0100, 0x0110, 0x0120, 0x0700, 0x0800, 0x0900, 0x1020, 0x1021, 0x1022,
                  0x1023}

# The keywords the tests ask by, as tags.
TAGS = {
    "SpecificCharacterSet": 0x00080005, "SOPClassUID": 0x00080016,
    "SOPInstanceUID": 0x00080018, "StudyDate": 0x00080020, "QueryRetrieveLevel": 0x00080052,
    "Modality": 0x00080060, "PatientName": 0x00100010, "PatientID": 0x00100020,
    "StudyInstanceUID": 0x0020000D, "SeriesInstanceUID": 0x0020000E,
}
KEYWORDS = {tag: keyword for keyword, tag in TAGS.items()}


class Rejected(Exception):
    """The archive rejected the association (A-ASSOCIATE-RJ)."""

    def __init__(self, result, source, reason):
        super().__init__(f"association rejected: result {result}, source {source}, "
                         f"reason {reason}")
        self.result, self.source, self.reason = result, source, reason


class Aborted(Exception):
    """The archive aborted the association or closed the connection."""


@dataclasses.dataclass
class Context:
    """A presentation context to propose; scp_role asks that the archive may send to us."""
    abstract_syntax: str
    scp_role: bool = False


def _uid(text):
    data = text.encode("ascii")
    return data + b"\0" if len(data) % 2 else data


def _text(text):
    data = text.encode("latin-1")
    return data + b" " if len(data) % 2 else data


def encode(elements):
    """Implicit VR Little Endian elements, in tag order, from {tag: bytes}."""
    return b"".join(struct.pack("<HHI", tag >> 16, tag & 0xFFFF, len(value)) + value
                    for tag, value in sorted(elements.items()))


def decode(data):
    """{tag: bytes} of a flat Implicit VR Little Endian data set; checks every length."""
    elements, offset = {}, 0
    while offset < len(data):
        if offset + 8 > len(data):
            raise ValueError("data set ends inside an element's header")
        group, element, length = struct.unpack_from("<HHI", data, offset)
        offset += 8
        if length == 0xFFFFFFFF or offset + length > len(data):
            raise ValueError(f"element ({group:04X},{element:04X}) runs past the data set")
        elements[(group << 16) | element] = data[offset:offset + length]
        offset += length
    return elements


def command(fields, sop_class, data_set):
    """A command set with its group length: {element: int or str} of group 0000."""
    elements = {0x0002: _uid(sop_class), 0x0800: struct.pack("<H", 0x0000 if data_set
                                                               else NO_DATA_SET)}
    for element, value in fields.items():
        if element in COMMAND_SHORTS:
            elements[element] = struct.pack("<H", value)
        else:
            elements[element] = _text(value) if element == MOVE_DESTINATION else _uid(value)
    body = encode(elements)
    return encode({0x0000: struct.pack("<I", len(body))}) + body


def identifier(keys):
    """A query's data set from {keyword: value}."""
    return encode({TAGS[k]: (_uid(v) if k.endswith("UID") else _text(v)) for k, v in keys.items()})


def read_identifier(data):
    """{keyword or tag: text} of an answer's data set."""
    return {KEYWORDS.get(tag, tag): value.decode("latin-1").rstrip(" \0")
            for tag, value in decode(data).items()}


def _item(kind, body):
    return struct.pack(">BBH", kind, 0, len(body)) + body


def associate_request(calling, called, contexts):
    """The A-ASSOCIATE-RQ PDU for these contexts (ids 1, 3, 5, ...)."""
    items = _item(0x10, APPLICATION_CONTEXT.encode())
    roles = b""
    for index, context in enumerate(contexts):
        syntax = context.abstract_syntax.encode()
        items += _item(0x20, struct.pack(">BBBB", 2 * index + 1, 0, 0, 0) + _item(0x30, syntax)
                       + _item(0x40, IMPLICIT_LITTLE.encode()))
        if context.scp_role:
            roles += _item(0x54, struct.pack(">H", len(syntax)) + syntax + b"\x00\x01")
    user = (_item(0x51, struct.pack(">I", 1 << 16)) + _item(0x52, IMPLEMENTATION_CLASS.encode())
            + roles)
    items += _item(0x50, user)
    body = (struct.pack(">HH", 1, 0) + called.encode().ljust(16) + calling.encode().ljust(16)
            + bytes(32) + items)
    return struct.pack(">BBI", 0x01, 0, len(body)) + body


def _sub_items(data):
    """(kind, body) of each item or sub-item, lengths checked."""
    offset = 0
    while offset < len(data):
        if offset + 4 > len(data):
            raise ValueError("an item's header runs past its PDU")
        kind, _, length = struct.unpack_from(">BBH", data, offset)
        if offset + 4 + length > len(data):
            raise ValueError(f"item {kind:#04x} runs past its PDU")
        yield kind, data[offset + 4:offset + 4 + length]
        offset += 4 + length


class Association:
    """An association we requested; its contexts as the archive accepted them."""

    def __init__(self, connection, contexts):
        self.connection = connection
        self.contexts = contexts
        self.accepted = {}       # context id: abstract syntax, for the accepted ones
        self.scp_roles = set()   # abstract syntaxes whose SCP role the archive granted us
        self.message_id = 0
        self.pending = b""

    @classmethod
    def open(cls, host, port, calling, called, contexts, timeout=10, wrap=None):
        """Connects (through `wrap`, such as an ssl context's wrap_socket, if given) and
        negotiates; raises Rejected or Aborted when the archive says no."""
        connection = socket.create_connection((host, port), timeout=timeout)
        try:
            if wrap:
                connection = wrap(connection)
            peer = cls(connection, contexts)
            peer._negotiate(calling, called)
            return peer
        except BaseException:
            connection.close()
            raise

    def _negotiate(self, calling, called):
        self.connection.sendall(associate_request(calling, called, self.contexts))
        kind, body = self.read_pdu()
        if kind == 0x03:
            raise Rejected(body[1], body[2], body[3])
        if kind != 0x02:
            raise Aborted(f"PDU {kind:#04x} instead of the association's answer")
        for item, content in _sub_items(body[68:]):
            if item == 0x21 and content[2] == 0:
                self.accepted[content[0]] = self.contexts[(content[0] - 1) // 2].abstract_syntax
            elif item == 0x50:
                for sub, value in _sub_items(content):
                    if sub == 0x54:
                        size = struct.unpack_from(">H", value)[0]
                        if value[2 + size + 1] == 1:
                            self.scp_roles.add(value[2:2 + size].decode())

    def read_pdu(self):
        """(type, body) of the next PDU."""
        header = self._read(6)
        kind, _, length = struct.unpack(">BBI", header)
        if length > MOST_PDU:
            raise ValueError(f"PDU of {length} bytes")
        return kind, self._read(length)

    def _read(self, size):
        data = b""
        while len(data) < size:
            chunk = self.connection.recv(size - len(data))
            if not chunk:
                raise Aborted("the archive closed the connection")
            data += chunk
        return data

    def context_of(self, abstract_syntax):
        for context_id, syntax in self.accepted.items():
            if syntax == abstract_syntax:
                return context_id
        raise KeyError(f"{abstract_syntax} was not accepted")

    def send(self, context_id, command_set, data_set=None):
        """One message: its command set, then its data set, each in one last fragment."""
        for flags, data in ((0x03, command_set), (0x02, data_set)):
            if data is not None:
                pdv = struct.pack(">IBB", len(data) + 2, context_id, flags) + data
                self.connection.sendall(struct.pack(">BBI", 0x04, 0, len(pdv)) + pdv)

    def receive(self):
        """(context id, command {element: bytes}, data set bytes or None) of the next message."""
        command_set, data_set, context_id = b"", None, None
        while True:
            kind, body = self.read_pdu()
            if kind != 0x04:
                raise Aborted(f"PDU {kind:#04x} instead of a message")
            offset = 0
            while offset < len(body):
                length, context_id, flags = struct.unpack_from(">IBB", body, offset)
                if length < 2 or offset + 4 + length > len(body):
                    raise ValueError("a PDV runs past its PDU")
                fragment = body[offset + 6:offset + 4 + length]
                offset += 4 + length
                if flags & 1:
                    command_set += fragment
                else:
                    data_set = (data_set or b"") + fragment
                if (flags & 2) and (not flags & 1 or self._no_data_set(command_set)):
                    return context_id, self._group(command_set), data_set

    @staticmethod
    def _group(command_set):
        return {tag & 0xFFFF: value for tag, value in decode(command_set).items()}

    def _no_data_set(self, command_set):
        return struct.unpack("<H", self._group(command_set)[0x0800])[0] == NO_DATA_SET

    def request(self, sop_class, field, data_set=None, extra=None):
        """Sends a request; returns its message ID."""
        self.message_id += 1
        fields = {0x0100: field, 0x0110: self.message_id, 0x0700: 0, **(extra or {})}
        self.send(self.context_of(sop_class), command(fields, sop_class, data_set), data_set)
        return self.message_id

    def echo(self):
        """C-ECHO; its status."""
        self.request(VERIFICATION, C_ECHO_RQ)
        return status_of(self.receive()[1])

    def find(self, keys, sop_class=STUDY_FIND):
        """C-FIND; (the answers as {keyword: text}, the final status)."""
        self.request(sop_class, C_FIND_RQ, identifier(keys))
        answers = []
        while True:
            _, fields, data_set = self.receive()
            if status_of(fields) not in PENDING:
                return answers, status_of(fields)
            answers.append(read_identifier(data_set))

    def get(self, keys, sop_class=STUDY_GET):
        """C-GET, each C-STORE of the archive's answered with success; (the data sets received,
        the final status)."""
        self.request(sop_class, C_GET_RQ, identifier(keys))
        received = []
        while True:
            context_id, fields, data_set = self.receive()
            if command_field(fields) == C_STORE_RQ:
                received.append(data_set)
                self.store_answer(context_id, fields)
            elif status_of(fields) not in PENDING:
                return received, status_of(fields)

    def move(self, keys, destination, sop_class=STUDY_MOVE):
        """C-MOVE to `destination`; its final status."""
        self.request(sop_class, C_MOVE_RQ, identifier(keys), {MOVE_DESTINATION: destination})
        while True:
            fields = self.receive()[1]
            if status_of(fields) not in PENDING:
                return status_of(fields)

    def store_answer(self, context_id, fields, status=0x0000):
        """The C-STORE-RSP to a C-STORE-RQ of the archive's."""
        sop_class = fields[0x0002].decode().rstrip("\0")
        answer = {0x0100: C_STORE_RSP, 0x0120: struct.unpack("<H", fields[0x0110])[0],
                  0x0900: status, 0x1000: fields[0x1000].decode().rstrip("\0")}
        self.send(context_id, command(answer, sop_class, None))

    def release(self):
        """A-RELEASE-RQ, and the archive's answer."""
        self.connection.sendall(struct.pack(">BBII", 0x05, 0, 4, 0))
        self.read_pdu()

    def close(self):
        self.connection.close()

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()
        return False


def status_of(fields):
    """A response's Status (0000,0900)."""
    return struct.unpack("<H", fields[0x0900])[0]


def command_field(fields):
    return struct.unpack("<H", fields[0x0100])[0]
