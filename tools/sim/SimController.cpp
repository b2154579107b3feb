/*
 * Turns one request frame into one reply frame, on top of the controller model. Handle first
 * brings the model up to the caller's time, then checks the checksum, the session's authorisation
 * and the request type, in that order. Command words and programs go to the model, while the
 * network block and the password are kept here. Most answers go through ResultReply, which adds
 * the current status word; read-backs carry bare data through Reply.
 */
#include "SimController.h"

#include "protocol/CommandCodes.h"
#include "protocol/CommandWord.h"
#include "protocol/Frame.h"
#include "protocol/Requests.h"

#include <algorithm>

TSimController::TSimController(const TSimControllerSettings& settings)
    : FSettings(settings), FLan(ToLanArray(DefaultLanParameters())),
      FModel(settings.LabelPosition, settings.Inputs) {}

TLanCommand TSimController::Reply(std::uint8_t type, std::uint8_t id,
                                  std::vector<std::uint8_t> data) const {
    TLanCommand reply;
    reply.Ver = FSettings.ProtocolVersion;
    reply.CMD_Type = type;
    reply.CMD_Identification = id;
    reply.Length_Data = static_cast<std::uint16_t>(data.size());
    reply.Data = std::move(data);
    return reply;
}

// The data is the status word, low byte first, then the result code and the value: status 0x1234
// starts the data with 34 12. The status is read here, after the caller has evaluated the outcome,
// so it shows the state the command left.
TLanCommand TSimController::ResultReply(std::uint8_t type, std::uint8_t id,
                                        TModelOutcome outcome) const {
    const std::uint16_t status = StatusWord();
    std::vector<std::uint8_t> data{static_cast<std::uint8_t>(status),
                                   static_cast<std::uint8_t>(status >> 8), outcome.Code};
    AppendWord(data, outcome.Value);
    return Reply(type, id, std::move(data));
}

TLanCommand TSimController::LengthErrorReply(std::uint8_t identification) const {
    return ResultReply(CODE_CMD_RESPONSE, identification, {ERROR_LEN, 0});
}

std::uint16_t TSimController::StatusWord() const {
    return FModel.StatusWord();
}

TSimSnapshot TSimController::Snapshot() const {
    TSimSnapshot s;
    s.Position = FModel.Motion().Position();
    s.Speed = FModel.Motion().Speed();
    s.StatusWord = StatusWord();
    s.Relay = FModel.Relay();
    s.ProgramRunning = FModel.Running();
    // Reads -1 unless a program is running.
    s.ProgramMemory = FModel.Running() ? FModel.Memory() : -1;
    s.ProgramCounter = FModel.Counter();
    s.Inputs = FModel.Inputs();
    s.MaskInputs = FModel.MaskInputs();
    s.WaitInputs = FModel.WaitInputs();
    s.Mode = FModel.Mode();
    s.Lan = FLan;
    s.TimeMs = FModel.TimeMs();
    return s;
}

void TSimController::SetInputs(std::uint8_t inputs, std::uint64_t nowMs) {
    // Ticks up to nowMs must run with the old inputs, so the model advances before they change.
    AdvanceTo(nowMs);
    FModel.SetInputs(inputs);
}

void TSimController::AdvanceTo(std::uint64_t nowMs) {
    FModel.AdvanceTo(nowMs);
}

TLanCommand TSimController::Handle(std::span<const std::uint8_t> frame, TSession& session,
                                   std::uint64_t nowMs) {
    // Time advances even for a request that is then refused, so the status in its reply is
    // current.
    AdvanceTo(nowMs);

    TLanCommand request;
    // The frame must hold at least HeadLength bytes; nothing here checks that before indexing. The
    // size checks below count the bytes that came, not the declared length.
    request.Ver = frame[1];
    request.CMD_Type = frame[2];
    request.CMD_Identification = frame[3];
    request.Length_Data = HeaderLengthData(frame);
    request.Data.assign(frame.begin() + HeadLength, frame.end());
    const std::uint8_t id = request.CMD_Identification;

    // This comes before authorisation, so a damaged password request cannot change the session.
    if (ByteSum(frame) != 0)
        return ResultReply(CODE_CMD_RESPONSE, id, {ERROR_XOR, 0});

    if (request.CMD_Type == CODE_CMD_REQUEST) {
        const bool match =
            request.Data.size() == PasswordBlockSize &&
            std::equal(request.Data.begin(), request.Data.end(), FSettings.Password.begin());
        // A wrong password also withdraws an authorisation granted earlier in the session.
        session.Authorized = match;
        return ResultReply(CODE_CMD_RESPONSE, id, {match ? OK_ACCESS : ERROR_ACCESS, 0});
    }
    // Until the session is authorised, unknown request types get this same answer rather than
    // ERROR_NO_COMMAND.
    if (!session.Authorized)
        return ResultReply(CODE_CMD_RESPONSE, id, {ERROR_ACCESS, 0});

    const std::size_t size = request.Data.size();
    switch (request.CMD_Type) {
    case CODE_CMD_POWERSTEP01:
        return HandleCommand(request);
    case CODE_CMD_POWERSTEP01_W_MEM0:
    case CODE_CMD_POWERSTEP01_W_MEM1:
    case CODE_CMD_POWERSTEP01_W_MEM2:
    case CODE_CMD_POWERSTEP01_W_MEM3: {
        // The subtraction relies on the four codes being consecutive: W_MEM2 gives memory 2.
        const int memory = request.CMD_Type - CODE_CMD_POWERSTEP01_W_MEM0;
        // Only whole words are accepted: 8 bytes give two words, 6 are refused, and an empty block
        // passes as a program of no words.
        if (size % 4 != 0)
            return ResultReply(CODE_CMD_RESPONSE, id, {ERROR_LEN, 0});
        std::vector<std::uint32_t> words;
        for (std::size_t i = 0; i < size; i += 4)
            words.push_back(ReadWord(std::span<const std::uint8_t, 4>(request.Data.data() + i, 4)));
        return ResultReply(CODE_CMD_RESPONSE, id,
                           {FModel.WriteProgram(memory, std::move(words)), 0});
    }
    case CODE_CMD_POWERSTEP01_R_MEM0:
    case CODE_CMD_POWERSTEP01_R_MEM1:
    case CODE_CMD_POWERSTEP01_R_MEM2:
    case CODE_CMD_POWERSTEP01_R_MEM3: {
        // The reply repeats the request's type and holds only the program words, with no status or
        // result code.
        std::vector<std::uint8_t> data;
        for (std::uint32_t word : FModel.Program(request.CMD_Type - CODE_CMD_POWERSTEP01_R_MEM0))
            AppendWord(data, word);
        return Reply(request.CMD_Type, id, std::move(data));
    }
    case CODE_CMD_CONFIG_SET:
        // The exact size matters because the copy below writes into a fixed array.
        if (size != LanBlockSize)
            return ResultReply(CODE_CMD_RESPONSE, id, {ERROR_LEN, 0});
        std::copy(request.Data.begin(), request.Data.end(), FLan.begin());
        return ResultReply(CODE_CMD_RESPONSE, id, {OK, 0});
    case CODE_CMD_CONFIG_GET:
        return Reply(CODE_CMD_CONFIG_GET, id, {FLan.begin(), FLan.end()});
    case CODE_CMD_PASSWORD_SET:
        if (size != PasswordBlockSize)
            return ResultReply(CODE_CMD_RESPONSE, id, {ERROR_LEN, 0});
        // Takes effect at the next authorisation; this session stays open.
        std::copy(request.Data.begin(), request.Data.end(), FSettings.Password.begin());
        return ResultReply(CODE_CMD_RESPONSE, id, {OK, 0});
    default:
        return ResultReply(CODE_CMD_RESPONSE, id, {ERROR_NO_COMMAND, 0});
    }
}

TLanCommand TSimController::HandleCommand(const TLanCommand& request) {
    const std::uint8_t id = request.CMD_Identification;
    if (request.Data.size() != 4)
        return ResultReply(CODE_CMD_POWERSTEP01, id, {ERROR_LEN, 0});
    const TCommandWordParts word =
        SplitCommandWord(ReadWord(std::span<const std::uint8_t, 4>(request.Data.data(), 4)));
    // Replies to command words carry the command's own type, not CODE_CMD_RESPONSE.
    return ResultReply(CODE_CMD_POWERSTEP01, id, FModel.Execute(word.Command, word.Data, false));
}
