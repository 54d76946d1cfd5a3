#!/usr/bin/python3
"""Dump a SEG-Y file as segyio reads it, for comparison with the library.

Output lines:
  BIN <the binary-header fields jobid .. vibrate_polarity, rev, fixed_length, num_ext_headers>
  TRACES <count>
  H <the trace-header fields in the library's field order; floats as their bit patterns>
  S <sample count> <samples as float32 bit patterns in hex>
"""
import struct
import sys

import segyio
from segyio import BinField as B


def file_order(path):
    with open(path, 'rb') as f:
        f.seek(3224)
        code = struct.unpack('>H', f.read(2))[0]
    return 'big' if 1 <= code <= 16 else 'little'


BIN_FIELDS = [B.JobID, B.LineNumber, B.ReelNumber, B.Traces, B.AuxTraces, B.Interval, B.IntervalOriginal,
              B.Samples, B.SamplesOriginal, B.Format, B.EnsembleFold, B.SortingCode, B.VerticalSum,
              B.SweepFrequencyStart, B.SweepFrequencyEnd, B.SweepLength, B.Sweep, B.SweepChannel,
              B.SweepTaperStart, B.SweepTaperEnd, B.Taper, B.CorrelatedTraces, B.BinaryGainRecovery,
              B.AmplitudeRecovery, B.MeasurementSystem, B.ImpulseSignalPolarity, B.VibratoryPolarity,
              B.SEGYRevision, B.TraceFlag, B.ExtendedHeaders]

def header_bytes(header):
    """Rebuilds the 240 big-endian bytes of a trace header from segyio's fields."""
    out = bytearray(240)
    fields = sorted((int(k), v) for k, v in header.items())
    for i, (pos, value) in enumerate(fields):
        end = fields[i + 1][0] if i + 1 < len(fields) else 241
        width = end - pos
        code = {2: '>h', 4: '>i'}.get(width)
        if code is None:
            continue
        v = value & 0xffffffff if width == 4 else value & 0xffff
        out[pos - 1:pos - 1 + width] = struct.pack(code.upper(), v)
    return bytes(out)


# The library's trace-header layout, in its field order.
OURS = '>7i4H8i2h4i9hi2h2H19h7h5h5fi9f'


def main(path):
    with segyio.open(path, ignore_geometry=True, endian=file_order(path)) as f:
        b = f.bin
        # segyio offers no value at position 3261 (domain).
        vals = [b[k] for k in BIN_FIELDS]
        print('BIN', *vals)
        print('TRACES', f.tracecount)
        for i in range(f.tracecount):
            raw = header_bytes(f.header[i])
            fields = struct.unpack(OURS, raw)
            out = []
            for v in fields:
                if isinstance(v, float):
                    out.append(struct.unpack('>i', struct.pack('>f', v))[0])
                else:
                    out.append(v)
            print('H', *out)
            samples = f.trace[i].astype('float32')
            print('S', len(samples), ' '.join(struct.pack('>f', float(s)).hex() for s in samples))


if __name__ == '__main__':
    main(sys.argv[1])
