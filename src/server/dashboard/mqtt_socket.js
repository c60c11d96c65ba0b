// A subscriber of MQTT 3.1.1 over WebSockets, as small as the dashboard needs: CONNECT,
// SUBSCRIBE at QoS 0, PUBLISH in, PINGREQ to keep the link, and a new connection after a loss.
// Whatever the broker sends is taken as hostile: a packet that claims more than kMaxPacket
// bytes or does not parse ends the connection.
"use strict";

class MqttSocket {
  constructor(url, filters, handlers) {
    this.url = url;
    this.filters = filters;
    this.handlers = handlers;  // {message(topic, text), up(), down()}
    this.retry_ms = 1000;
    this.open();
  }

  static get kMaxPacket() { return 64 * 1024; }

  open() {
    this.buffer = new Uint8Array(0);
    let socket;
    try {
      socket = new WebSocket(this.url, ["mqtt"]);
    } catch (e) {
      this.later();
      return;
    }
    this.socket = socket;
    socket.binaryType = "arraybuffer";
    socket.onopen = () => {
      const id = "dashboard-" + Math.random().toString(36).slice(2, 12);
      const body = [].concat(MqttSocket.text("MQTT"), [4, 0x02, 0, 60], MqttSocket.text(id));
      this.send(0x10, body);
    };
    socket.onmessage = (event) => this.take(new Uint8Array(event.data));
    socket.onclose = () => this.lost();
    socket.onerror = () => {};
  }

  static text(s) {
    const bytes = Array.from(new TextEncoder().encode(s));
    return [bytes.length >> 8, bytes.length & 0xff].concat(bytes);
  }

  send(type, body) {
    const head = [type];
    let n = body.length;
    do {
      let digit = n % 128;
      n = Math.floor(n / 128);
      if (n > 0) digit |= 0x80;
      head.push(digit);
    } while (n > 0);
    if (this.socket && this.socket.readyState === WebSocket.OPEN)
      this.socket.send(new Uint8Array(head.concat(body)));
  }

  take(bytes) {
    const joined = new Uint8Array(this.buffer.length + bytes.length);
    joined.set(this.buffer);
    joined.set(bytes, this.buffer.length);
    this.buffer = joined;
    for (;;) {
      if (this.buffer.length < 2) return;
      let length = 0, multiplier = 1, at = 1, digit;
      do {
        if (at >= this.buffer.length) return;
        if (at > 4) return this.fail();
        digit = this.buffer[at++];
        length += (digit & 0x7f) * multiplier;
        multiplier *= 128;
      } while (digit & 0x80);
      if (length > MqttSocket.kMaxPacket) return this.fail();
      if (this.buffer.length < at + length) return;
      const packet = this.buffer.subarray(at, at + length);
      const type = this.buffer[0];
      this.buffer = this.buffer.slice(at + length);
      if (!this.packet(type, packet)) return this.fail();
    }
  }

  packet(type, body) {
    switch (type >> 4) {
      case 2: {  // CONNACK
        if (body.length !== 2 || body[1] !== 0) return false;
        this.retry_ms = 1000;
        const subscribe = [0, 1];
        for (const filter of this.filters) subscribe.push(...MqttSocket.text(filter), 0);
        this.send(0x82, subscribe);
        clearInterval(this.pinger);
        this.pinger = setInterval(() => this.send(0xc0, []), 30000);
        if (this.handlers.up) this.handlers.up();
        return true;
      }
      case 3: {  // PUBLISH
        if (body.length < 2) return false;
        const topic_length = (body[0] << 8) | body[1];
        let at = 2 + topic_length;
        if (at > body.length) return false;
        const qos = (type >> 1) & 3;
        if (qos === 3) return false;
        if (qos > 0) at += 2;  // a packet id; the subscription is at QoS 0, so not expected
        if (at > body.length) return false;
        let topic, text;
        try {
          const decoder = new TextDecoder("utf-8", {fatal: true});
          topic = decoder.decode(body.subarray(2, 2 + topic_length));
          text = decoder.decode(body.subarray(at));
        } catch (e) {
          return true;  // not text: not ours, ignored
        }
        this.handlers.message(topic, text);
        return true;
      }
      case 9:   // SUBACK
      case 13:  // PINGRESP
        return true;
      default:
        return false;
    }
  }

  fail() {
    if (this.socket) this.socket.close();
  }

  lost() {
    clearInterval(this.pinger);
    this.socket = null;
    if (this.handlers.down) this.handlers.down();
    this.later();
  }

  later() {
    setTimeout(() => this.open(), this.retry_ms);
    this.retry_ms = Math.min(this.retry_ms * 2, 30000);
  }
}
