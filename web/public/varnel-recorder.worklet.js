// Collects microphone samples for voice capture: mixes the first input down
// to one channel and posts it to the page in blocks of 4096 values.
class VarnelPcmRecorder extends AudioWorkletProcessor {
  constructor() {
    super();
    this.buffer = new Float32Array(4096);
    this.length = 0;
    this.port.onmessage = (event) => {
      if (event.data && event.data.type === 'flush') {
        if (this.length > 0) {
          this.port.postMessage({ type: 'samples', samples: Array.from(this.buffer.subarray(0, this.length)) });
          this.length = 0;
        }
        this.port.postMessage({ type: 'flushed' });
      }
    };
  }

  process(inputs) {
    const input = inputs[0];
    if (input && input.length > 0) {
      const frames = input[0].length;
      for (let i = 0; i < frames; i += 1) {
        let sum = 0;
        for (let c = 0; c < input.length; c += 1) sum += input[c][i];
        this.buffer[this.length] = sum / input.length;
        this.length += 1;
        if (this.length === this.buffer.length) {
          this.port.postMessage({ type: 'samples', samples: Array.from(this.buffer) });
          this.length = 0;
        }
      }
    }
    return true;
  }
}

registerProcessor('varnel-pcm-recorder', VarnelPcmRecorder);
